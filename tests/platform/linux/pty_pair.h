// A pty pair for the serial line's tests: the test holds the master (the
// caller's side) and hands the slave's path to the line as a COM device.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// Only a guard against a test that would otherwise hang; nothing is timed.
constexpr int kPtyGuardMs = 10000;

inline bool WaitReadable(int fd, int guard_ms = kPtyGuardMs) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, guard_ms) == 1 && (p.revents & POLLIN) != 0;
}

inline bool ReadableNow(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

struct PtyPair {
  int master = -1;
  int slave = -1;   // the test's own handle on the line's device
  std::string slave_path;

  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    const char* name = ttyname(slave);
    if (name != nullptr) slave_path = name;
  }
  ~PtyPair() {
    CloseMaster();
    if (slave >= 0) close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master >= 0 && !slave_path.empty(); }

  // The caller hangs up.
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }

  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads exactly count bytes from the master, or fewer if the guard runs out.
  std::string Receive(size_t count) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < count && WaitReadable(master)) {
      const ssize_t n = read(master, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }
};

// What a receive thread delivered, for tests that give the line a plain
// function as its receiver.
class Delivered {
 public:
  void Add(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.append(reinterpret_cast<const char*>(bytes), count);
    total_ += count;
    changed_.notify_all();
  }
  // Waits until at least count bytes have arrived in all (guarded).
  bool WaitTotal(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kPtyGuardMs),
                             [&] { return total_ >= count; });
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.clear();
    total_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string bytes_;
  size_t total_ = 0;
};

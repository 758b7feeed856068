#include "tools/progress_batcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      return;   // the report is for show: a window that is gone loses it
    }
  }
}

// Appends what the pipe holds now; false at its end (every writer closed).
bool ReadAvailable(int fd, std::string* into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

ProgressBatcher::ProgressBatcher(int to_fd) : to_fd_(to_fd) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return;
  }
  read_fd_ = pipe_fds[0];
  write_fd_ = pipe_fds[1];
  fcntl(read_fd_, F_SETFL, O_NONBLOCK);
  // Room for what sz reports while a batch is held and the pipe is not
  // read: at a fast line's speed that is more than the default 64 KB.
  // Where the system allows less, sz waits a little for the next read.
  fcntl(write_fd_, F_SETPIPE_SZ, kPipeBytes);
  thread_ = std::thread(&ProgressBatcher::Run, this);
}

ProgressBatcher::~ProgressBatcher() { Finish(); }

void ProgressBatcher::Started() {
  if (write_fd_ >= 0) close(write_fd_);
  write_fd_ = -1;
}

void ProgressBatcher::Finish() {
  Started();
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(stop_fd_, &one, sizeof one);
    thread_.join();
  }
  if (read_fd_ >= 0) close(read_fd_);
  if (stop_fd_ >= 0) close(stop_fd_);
  read_fd_ = stop_fd_ = -1;
}

void ProgressBatcher::Run() {
  std::string pending;
  int64_t last_write = NowMs() - kBatchMs;
  bool open = true;
  while (open) {
    // With nothing held, wait for the pipe; with something held, until its
    // batch is due.
    int timeout = -1;
    if (!pending.empty()) {
      const int64_t left = last_write + kBatchMs - NowMs();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    // While a batch is held, what sz writes waits in the pipe: watching it
    // would wake this thread for every block sent, twice a kilobyte.
    const bool holding = !pending.empty();
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {read_fd_, POLLIN, 0}};
    // A due batch goes first.
    const int ready = timeout == 0 ? 0 : poll(fds, holding ? 1 : 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (holding || (ready > 0 && fds[1].revents != 0)) open = ReadAvailable(read_fd_, &pending);
    // The program has ended: what it wrote is in the pipe already.
    if (ready > 0 && fds[0].revents != 0) {
      ReadAvailable(read_fd_, &pending);
      open = false;
    }
    if (!pending.empty() && (!open || NowMs() >= last_write + kBatchMs)) {
      WriteAll(to_fd_, pending);
      pending.clear();
      last_write = NowMs();
    }
  }
  WriteAll(to_fd_, pending);
}

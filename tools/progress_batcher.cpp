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

namespace {

// How long to wait for the next batch (0: it is due); with nothing held,
// at most a batch's time, when the count is looked at again.
int WaitMs(bool holding, int64_t last_write) {
  const int64_t left = last_write + ProgressBatcher::kBatchMs - NowMs();
  if (left > 0) return static_cast<int>(left);
  return holding ? 0 : ProgressBatcher::kBatchMs;
}

}  // namespace

void ProgressBatcher::AddCount(std::string* pending) {
  const long long sent = sent_.load(std::memory_order_relaxed);
  if (sent == reported_) return;
  reported_ = sent;
  pending->insert(0, "\rSent to the caller: " + std::to_string(sent) + " bytes");
}

void ProgressBatcher::Run() {
  std::string pending;
  int64_t last_write = NowMs() - kBatchMs;
  // Whether the pipe still has a writer.  Its end is not ours: the relay
  // may still be counting what the program sent before it ended, so only
  // Finish ends the report, with the last count in it.
  bool open = true;
  for (;;) {
    // A held batch waits until it is due, and only the end wakes us before
    // then.  With nothing held, the program's next message goes at once
    // when a batch is due, and the count is looked at once a batch.
    const bool holding = !pending.empty();
    const int timeout = WaitMs(holding, last_write);
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {read_fd_, POLLIN, 0}};
    const nfds_t watched = holding || !open ? 1 : 2;
    // A due batch goes first.
    const int ready = holding && timeout == 0 ? 0 : poll(fds, watched, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (open && (holding || (ready > 0 && watched == 2 && fds[1].revents != 0)))
      open = ReadAvailable(read_fd_, &pending);
    // The program has ended: what it wrote is in the pipe already.
    if (ready > 0 && fds[0].revents != 0) {
      if (open) ReadAvailable(read_fd_, &pending);
      break;
    }
    if (NowMs() >= last_write + kBatchMs && SendBatch(&pending)) last_write = NowMs();
  }
  SendBatch(&pending);
  // What dsz says after us starts a line of its own: the door logs its
  // lines by how they start.
  if (mid_line_) WriteAll(to_fd_, "\r\n");
}

bool ProgressBatcher::SendBatch(std::string* pending) {
  AddCount(pending);
  if (pending->empty()) return false;
  WriteAll(to_fd_, *pending);
  mid_line_ = pending->back() != '\n';
  pending->clear();
  return true;
}

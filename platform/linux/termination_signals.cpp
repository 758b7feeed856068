#include "platform/linux/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/linux/factories.h"
#include "platform/services.h"

namespace {

// Lock-free atomics are the state a signal handler may touch; the handler
// may run on any of the door's threads (the receive and drawing threads too).
std::atomic<int> noted_signal{0};
std::atomic<pid_t> forward_target{0};
std::atomic<bool> hang_up_is_callers{false};
std::atomic<bool> caller_hung_up{false};
// The caller's line's wake-up (an eventfd), which the caller's SIGHUP signals.
std::atomic<int> caller_wake{-1};
// The self-pipe: the write end is the handler's, the read end the idle wait's.
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

void Handler(int signal) { NoteTerminationSignal(signal); }

class LinuxStopRequest final : public StopRequest {
 public:
  int Signal() const override { return TerminationSignal(); }
  int WakeFd() const override { return TerminationWakeFd(); }
};

}  // namespace

void InstallTerminationSignals() {
  if (wake_read.load() < 0) {
    int fds[2];
    // Non-blocking both ways: a full pipe must never stall the handler, and
    // one byte in it is all the wait needs.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_write.store(fds[1]);
      wake_read.store(fds[0]);
    }
  }
  struct sigaction sa {};
  sa.sa_handler = Handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  // Restarted calls: a read or write of the door's own must not fail with
  // EINTR because of us; poll() returns early all the same, and the
  // self-pipe wakes it anyway.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

StopRequest* NewLinuxStopRequest() {
  InstallTerminationSignals();
  static LinuxStopRequest stop;
  return &stop;
}

int TerminationSignal() { return noted_signal.load(); }

int TerminationWakeFd() { return wake_read.load(); }

void NoteTerminationSignal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGHUP && hang_up_is_callers.load()) {
    // The caller's hang-up wakes the waits that watch the line; the
    // self-pipe, which nothing drains, is for a stop alone, or every wait on
    // it would return at once from now on.
    caller_hung_up.store(true);
    const int fd = caller_wake.load();
    if (fd >= 0) {
      const uint64_t one = 1;
      ssize_t ignored = write(fd, &one, sizeof one);
      (void)ignored;
    }
  } else {
    int none = 0;
    noted_signal.compare_exchange_strong(none, signal);
    const int fd = wake_write.load();
    if (fd >= 0) {
      const char byte = 1;
      ssize_t ignored = write(fd, &byte, 1);
      (void)ignored;
    }
  }
  // The child's own process group: a batch file's program and whatever it
  // started stop with the door instead of running on without it.
  const pid_t target = forward_target.load();
  if (target != 0) kill(target, signal);
  errno = saved_errno;
}

void ForwardTerminationTo(pid_t target) {
  forward_target.store(target);
  // A signal that came between the child's start and this store found no
  // target; it is passed on here.  Seen by both sides at worst: twice is
  // harmless, never is not.
  const int signal = noted_signal.load();
  if (target != 0 && signal != 0) kill(target, signal);
}

void TakeHangUpAsCallers(int line_wake_fd) {
  caller_wake.store(line_wake_fd);
  hang_up_is_callers.store(true);
}

bool CallerHangUpSignalled() { return caller_hung_up.load(); }

void ForgetTerminationSignal() {
  noted_signal.store(0);
  caller_hung_up.store(false);
  hang_up_is_callers.store(false);
  caller_wake.store(-1);
  const int fd = wake_read.load();
  if (fd < 0) return;
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

#include "platform/linux/child_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"

namespace {

constexpr int kFrameMs = 16;      // display flushes at most about 60 times a second
constexpr int kLingerMs = 1000;   // output still taken after the child ended
constexpr int kCarrierCheckMs = 1000;

int64_t NowMs() { return NewLinuxClock()->MonotonicMs(); }

// Follows one child on its pty until it has ended and its output is read.
class PtyPump {
 public:
  PtyPump(int master, ChildProcess* child, const PtyChildIo& io)
      : master_(master), child_(child), io_(io), input_fd_(io.input_fd) {}

  void Run() {
    while (!Finished()) Step();
    Drain();
    Flush();
  }

 private:
  bool Finished() const {
    if (!child_->Reaped()) return false;
    return master_closed_ || NowMs() >= linger_until_;
  }

  // The door was told to stop, or the caller has gone: the program gets
  // SIGTERM (the signal handler passes the door's own on), and the group
  // SIGKILL when it is still there after the grace; once the program itself
  // has ended, what it left in its group goes at once.
  void WatchForStop() {
    if (killed_) return;
    const int64_t now = NowMs();
    if (stop_deadline_ < 0) {
      bool stop = TerminationSignal() != 0;
      if (!stop && io_.line != nullptr && now >= next_carrier_check_) {
        next_carrier_check_ = now + kCarrierCheckMs;
        if (io_.line->IsOpen() && !io_.line->Carrier()) {
          kill(child_->SignalTarget(), SIGTERM);
          stop = true;
        }
      }
      if (stop) stop_deadline_ = now + io_.stop_grace_ms;
    }
    if (stop_deadline_ >= 0 && (child_->Reaped() || now >= stop_deadline_)) {
      child_->Kill();
      killed_ = true;
    }
  }

  int Timeout() const {
    int64_t timeout = -1;
    auto at_most = [&timeout](int64_t ms) {
      if (ms < 0) ms = 0;
      if (timeout < 0 || ms < timeout) timeout = ms;
    };
    if (stop_deadline_ >= 0 && !killed_) at_most(stop_deadline_ - NowMs());
    if (stop_deadline_ < 0 && io_.line != nullptr && !child_->Reaped())
      at_most(next_carrier_check_ - NowMs());
    if (flush_pending_) at_most(last_flush_ + kFrameMs - NowMs());
    if (!child_->Reaped() && child_->EndFd() < 0) at_most(ChildProcess::kNoPidfdTickMs);
    if (child_->Reaped()) at_most(linger_until_ - NowMs());
    return static_cast<int>(timeout);
  }

  void Step() {
    if (!child_->Reaped() || stop_deadline_ >= 0) WatchForStop();
    pollfd fds[4];
    nfds_t n = 0;
    int master_slot = -1, end_slot = -1, input_slot = -1;
    // The signal may be handled on another thread: its wake-up ends the poll.
    if (stop_deadline_ < 0 && TerminationWakeFd() >= 0) fds[n++] = {TerminationWakeFd(), POLLIN, 0};
    if (!master_closed_) {
      master_slot = static_cast<int>(n);
      fds[n++] = {master_, POLLIN, 0};
    }
    if (!child_->Reaped() && child_->EndFd() >= 0) {
      end_slot = static_cast<int>(n);
      fds[n++] = {child_->EndFd(), POLLIN, 0};
    }
    if (input_fd_ >= 0) {
      input_slot = static_cast<int>(n);
      fds[n++] = {input_fd_, POLLIN, 0};
    }
    const int ready = poll(fds, n, Timeout());
    if (ready < 0 && errno != EINTR) {
      // Nothing sensible left to wait on: take the child's end as it comes.
      input_fd_ = -1;
      master_closed_ = true;
    }
    auto is_ready = [&](int slot) { return ready > 0 && slot >= 0 && fds[slot].revents != 0; };
    if (is_ready(master_slot)) Drain();
    if (is_ready(input_slot)) PassInput();
    if (!child_->Reaped() && (end_slot < 0 || is_ready(end_slot)) && child_->Reap()) {
      linger_until_ = NowMs() + kLingerMs;
    }
    if (flush_pending_ && NowMs() >= last_flush_ + kFrameMs) Flush();
  }

  void Drain() {
    if (master_closed_) return;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        if (io_.output != nullptr) io_.output(buffer, static_cast<size_t>(got));
        flush_pending_ = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // EAGAIN: nothing more for now.  EIO or 0: every holder of the slave
      // side has closed it, so nothing more will come.
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) master_closed_ = true;
      return;
    }
  }

  void PassInput() {
    char buffer[256];
    const ssize_t got = read(input_fd_, buffer, sizeof buffer);
    if (got > 0) {
      // A child that reads nothing must not stall the door: keys that do not
      // fit into the pty are dropped, as a full keyboard buffer drops them.
      ssize_t ignored = write(master_, buffer, static_cast<size_t>(got));
      (void)ignored;
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      input_fd_ = -1;
    }
  }

  void Flush() {
    if (flush_pending_ && io_.display != nullptr) io_.display->Flush();
    flush_pending_ = false;
    last_flush_ = NowMs();
  }

  int master_;
  ChildProcess* child_;
  PtyChildIo io_;
  int input_fd_;
  bool master_closed_ = false;
  int64_t linger_until_ = 0;
  bool flush_pending_ = false;
  int64_t last_flush_ = 0;
  int64_t stop_deadline_ = -1;   // when the group gets SIGKILL; -1: not stopping
  int64_t next_carrier_check_ = 0;
  bool killed_ = false;
};

// Gives the terminal's foreground back to the door's process group, should
// the shell have left another group in front.
void TakeTerminalForeground() {
  if (!isatty(STDIN_FILENO)) return;
  const pid_t ours = getpgrp();
  if (tcgetpgrp(STDIN_FILENO) == ours) return;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(STDIN_FILENO, ours);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

ChildResult RunChildOnPty(const std::string& program, const std::vector<std::string>& argv,
                          const std::vector<std::string>& env, const PtyChildIo& io) {
  winsize size {};
  size.ws_row = 23;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    return ChildResult{ChildError(errno)};
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  ChildSpec spec;
  spec.program = program;
  spec.argv = argv;
  spec.env = env;
  spec.terminal = slave;
  spec.keep = io.keep;
  spec.directory = io.directory;
  ChildProcess child(spec);
  // Our copy of the slave side must go, or the end of the child's output
  // would never show on the master.
  close(slave);
  if (child.Started()) {
    // The child leads its own session, so its group is its pid: SIGTERM or
    // SIGHUP to the door reaches it and all it started, and the pump waits
    // for them to end as usual.
    ForwardTerminationTo(child.SignalTarget());
    PtyPump(master, &child, io).Run();
    ForwardTerminationTo(0);
  }
  close(master);
  return child.Result();
}

ChildResult RunChildOnTerminal(const std::string& program, const std::vector<std::string>& argv,
                               const std::vector<std::string>& env) {
  ChildSpec spec;
  spec.program = program;
  spec.argv = argv;
  spec.env = env;
  ChildProcess child(spec);
  if (!child.Started()) return child.Result();
  // The shell shares our process group: the signal goes to it alone.
  ForwardTerminationTo(child.SignalTarget());
  child.Wait();
  ForwardTerminationTo(0);
  TakeTerminalForeground();
  return child.Result();
}

#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/termination_signals.h"

extern char** environ;

namespace {

constexpr int kFrameMs = 16;          // display flushes at most about 60 times a second
constexpr int kNoPidfdTickMs = 100;   // child polled this often where pidfd_open is missing
constexpr int kLingerMs = 1000;       // output still taken after the child ended

int64_t NowMs() {
  timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child between fork and execve: only async-signal-safe calls.  The
// door ignores SIGINT and its kin and may block signals in its threads; a
// program must start with the defaults.
void ResetSignals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void ExecInChild(const char* program, char* const* argv, char* const* envp,
                              int pty_slave, int report_fd) {
  if (pty_slave >= 0) {
    setsid();
    ioctl(pty_slave, TIOCSCTTY, 0);
    dup2(pty_slave, STDIN_FILENO);
    dup2(pty_slave, STDOUT_FILENO);
    dup2(pty_slave, STDERR_FILENO);
    if (pty_slave > STDERR_FILENO) close(pty_slave);
    // dup2 onto itself keeps close-on-exec; the three streams must survive.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) fcntl(fd, F_SETFD, 0);
  }
  ResetSignals();
  // The door's own descriptors (the serial device, its log, the pty master)
  // are none of the child's business.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execve(program, argv, envp);
  const int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Forks and execs; false with *error when the exec failed (the failed child
// is reaped here).  The report pipe tells the parent the exec's errno.
bool StartChild(const std::string& program, const std::vector<std::string>& argv,
                const std::vector<std::string>& env, int pty_slave, pid_t* pid, int* error) {
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(env);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    *error = errno;
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) ExecInChild(program.c_str(), c_argv.data(), c_env.data(), pty_slave, report[1]);
  close(report[1]);
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    *error = exec_error;
    return false;
  }
  *pid = child;
  return true;
}

int ExitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Follows one child on its pty until it has ended and its output is read.
class PtyPump {
 public:
  PtyPump(int master, pid_t pid, const PtyChildIo& io)
      : master_(master), pid_(pid), io_(io), input_fd_(io.input_fd) {
    // Through syscall(): glibc's own declaration lacks C linkage in some
    // releases.  -1 on kernels without it; then a slow tick stands in.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  }
  ~PtyPump() {
    if (pidfd_ >= 0) close(pidfd_);
  }

  int Run() {
    while (!Finished()) Step();
    Drain();
    Flush();
    return ExitStatus(wait_status_);
  }

 private:
  bool Finished() const {
    if (!reaped_) return false;
    return master_closed_ || NowMs() >= linger_until_;
  }

  int Timeout() const {
    int64_t timeout = -1;
    auto at_most = [&timeout](int64_t ms) {
      if (ms < 0) ms = 0;
      if (timeout < 0 || ms < timeout) timeout = ms;
    };
    if (flush_pending_) at_most(last_flush_ + kFrameMs - NowMs());
    if (!reaped_ && pidfd_ < 0) at_most(kNoPidfdTickMs);
    if (reaped_) at_most(linger_until_ - NowMs());
    return static_cast<int>(timeout);
  }

  void Step() {
    pollfd fds[3];
    nfds_t n = 0;
    int master_slot = -1, pid_slot = -1, input_slot = -1;
    if (!master_closed_) {
      master_slot = static_cast<int>(n);
      fds[n++] = {master_, POLLIN, 0};
    }
    if (!reaped_ && pidfd_ >= 0) {
      pid_slot = static_cast<int>(n);
      fds[n++] = {pidfd_, POLLIN, 0};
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
    if (ready > 0 && master_slot >= 0 && fds[master_slot].revents != 0) Drain();
    if (ready > 0 && input_slot >= 0 && fds[input_slot].revents != 0) PassInput();
    if (!reaped_ && (pid_slot < 0 || (ready > 0 && fds[pid_slot].revents != 0))) Reap();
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

  void Reap() {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(pid_, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_ || done < 0) {
      wait_status_ = status;
      reaped_ = true;
      linger_until_ = NowMs() + kLingerMs;
    }
  }

  void Flush() {
    if (flush_pending_ && io_.display != nullptr) io_.display->Flush();
    flush_pending_ = false;
    last_flush_ = NowMs();
  }

  int master_;
  pid_t pid_;
  PtyChildIo io_;
  int input_fd_;
  int pidfd_ = -1;
  bool master_closed_ = false;
  bool reaped_ = false;
  int wait_status_ = 0;
  int64_t linger_until_ = 0;
  bool flush_pending_ = false;
  int64_t last_flush_ = 0;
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

std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : entries) {
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : entries) env.push_back(name + "=" + value);
  return env;
}

int RunChildOnPty(const std::string& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, const PtyChildIo& io, int* start_error) {
  winsize size {};
  size.ws_row = 23;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    *start_error = errno;
    return -1;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  pid_t pid = -1;
  const bool started = StartChild(program, argv, env, slave, &pid, start_error);
  // Our copy of the slave side must go, or the end of the child's output
  // would never show on the master.
  close(slave);
  int status = -1;
  if (started) {
    // The child leads its own session, so its group is its pid: SIGTERM or
    // SIGHUP to the door reaches it and all it started, and the pump waits
    // for them to end as usual.
    ForwardTerminationTo(-pid);
    status = PtyPump(master, pid, io).Run();
    ForwardTerminationTo(0);
  }
  close(master);
  return status;
}

int RunChildOnTerminal(const std::string& program, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env, int* start_error) {
  pid_t pid = -1;
  if (!StartChild(program, argv, env, -1, &pid, start_error)) return -1;
  int status = 0;
  // The shell shares our process group: the signal goes to it alone.
  ForwardTerminationTo(pid);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  ForwardTerminationTo(0);
  TakeTerminalForeground();
  return ExitStatus(status);
}

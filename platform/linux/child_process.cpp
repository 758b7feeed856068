#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/factories.h"

namespace {

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The one exit-status rule: a child's exit code; 128 + the signal when a
// signal ended it, as a shell reports it; 1 for anything else, a failure
// that is no signal.
int ExitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

int64_t NowMs() { return NewLinuxClock()->MonotonicMs(); }

// In the child between fork and execve only async-signal-safe calls follow.

// The door ignores SIGINT and its kin, the stand-ins SIGPIPE, and threads
// may block signals: a program must start with the defaults.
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

void SetUpStreams(const ChildSpec& spec) {
  if (spec.terminal >= 0) {
    setsid();
    ioctl(spec.terminal, TIOCSCTTY, 0);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(spec.terminal, fd);
  } else {
    const int wanted[3] = {spec.in, spec.out, spec.err};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (wanted[fd] >= 0) dup2(wanted[fd], fd);
    }
  }
  // dup2 onto itself keeps close-on-exec; the three streams must survive.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) fcntl(fd, F_SETFD, 0);
}

[[noreturn]] void ExecInChild(const ChildSpec& spec, char* const* argv, char* const* envp,
                              int report_fd, pid_t parent) {
  SetUpStreams(spec);
  ResetSignals();
  // Should we be killed outright (SIGKILL, where no Stop can run), the
  // kernel ends the child with us; it kept running when we died first.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(128 + SIGKILL);
  // Our own descriptors (the serial device, a log, a pty master, a pipe of
  // the relay) are none of the child's business, and one it inherited would
  // keep a line or a pipe open after we close it.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  for (const int fd : spec.keep) {
    if (fd > STDERR_FILENO) fcntl(fd, F_SETFD, 0);
  }
  if (spec.directory.empty() || chdir(spec.directory.c_str()) == 0) {
    execve(spec.program.c_str(), argv, envp);
  }
  const int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

void ReapBlocking(pid_t pid, int* wait_status) {
  while (waitpid(pid, wait_status, 0) < 0 && errno == EINTR) {
  }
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

std::vector<std::string> SplitSearchPath(const std::string& path_value) {
  std::vector<std::string> dirs;
  size_t start = 0;
  while (start <= path_value.size()) {
    size_t end = path_value.find(':', start);
    if (end == std::string::npos) end = path_value.size();
    if (end > start) dirs.push_back(path_value.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

std::vector<std::string> SearchPath() {
  if (const char* path = std::getenv("PATH")) return SplitSearchPath(path);
  // As execvp has it when the environment names no path.
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  if (!fallback.empty()) confstr(_CS_PATH, fallback.data(), fallback.size());
  fallback.resize(std::strlen(fallback.c_str()));
  return SplitSearchPath(fallback);
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  for (const std::string& dir : SearchPath()) {
    std::string full = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (IsExecutableFile(full)) return full;
  }
  return std::string();
}

bool ChildError::NotFound() const { return code_ == ENOENT; }

std::string ChildError::Text() const { return std::strerror(code_); }

ChildProcess::ChildProcess(const ChildSpec& spec) : leads_session_(spec.terminal >= 0) {
  if (spec.program.empty()) {
    // What FindProgram gives for a program that is not there.
    error_ = ChildError(ENOENT);
    return;
  }
  const std::vector<char*> argv = CStrings(spec.argv);
  const std::vector<char*> envp = CStrings(spec.env);
  // The report pipe carries the errno of a failed exec to us; it closes
  // unread on a successful one.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error_ = ChildError(errno);
    return;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    error_ = ChildError(errno);
    close(report[0]);
    close(report[1]);
    return;
  }
  if (child == 0) ExecInChild(spec, argv.data(), envp.data(), report[1], parent);
  close(report[1]);
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    int ignored = 0;
    ReapBlocking(child, &ignored);
    error_ = ChildError(exec_error);
    return;
  }
  pid_ = child;
  // Through syscall(): glibc's own declaration lacks C linkage in some
  // releases.  -1 on kernels without it; then a tick stands in.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), leads_session_(other.leads_session_),
      reaped_(other.reaped_), status_(other.status_), error_(other.error_) {
  other.pid_ = -1;
  other.pidfd_ = -1;
}

ChildProcess::~ChildProcess() {
  if (Started() && !reaped_) Stop();
  if (pidfd_ >= 0) close(pidfd_);
}

bool ChildProcess::Reap() {
  if (!Started() || reaped_) return reaped_;
  int wait_status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &wait_status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  // done < 0: someone else reaped it (or SIGCHLD is ignored); its end is
  // not known, and the rule says 1.
  status_ = done == pid_ ? ExitStatus(wait_status) : 1;
  reaped_ = true;
  return true;
}

bool ChildProcess::WaitFor(int timeout_ms) {
  if (!Started() || Reap()) return reaped_;
  const int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  for (;;) {
    int wait_ms = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - NowMs();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    if (pidfd_ < 0 && (wait_ms < 0 || wait_ms > kNoPidfdTickMs)) wait_ms = kNoPidfdTickMs;
    if (pidfd_ >= 0) {
      pollfd end{pidfd_, POLLIN, 0};
      poll(&end, 1, wait_ms);
    } else {
      NewLinuxClock()->SleepMs(wait_ms);
    }
    if (Reap()) return true;
    if (deadline >= 0 && NowMs() >= deadline) return false;
  }
}

int ChildProcess::Wait() {
  WaitFor(-1);
  return status_;
}

int ChildProcess::Stop(int grace_ms) {
  if (!Started() || Reap()) return status_;
  kill(SignalTarget(), SIGTERM);
  // A program that ignores SIGTERM must not hold the door (or a stand-in)
  // for ever.
  if (!WaitFor(grace_ms)) Kill();
  return Wait();
}

void ChildProcess::Kill() {
  // A group id is not given to a new process while any member of the group
  // lives, so the group's id is safe to use after its leader was reaped.
  if (Started() && (!reaped_ || leads_session_)) kill(SignalTarget(), SIGKILL);
}

ChildResult ChildProcess::Result() const { return ChildResult{error_, status_}; }

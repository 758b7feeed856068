// Child processes, for the door's batch runs and shell and for the helpers
// the stand-ins run (tar, mt, sz): one way to build a child's environment,
// to find its program, to start it, to wait for it, to read its end and to
// stop it.  A child is always an execve of a program file with an argument
// vector, never a command line handed to a shell, so no word of a batch line,
// a restore list or an archive can become a command of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Our environment with the given entries set (replaced where present).
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& entries);

// The directories of a PATH value: host directories separated by ':'.  An
// empty entry is left out.  POSIX reads it as the current directory, but no
// program of ours is looked for there by accident: the batch interpreter
// searches the current directory first on purpose, as DOS does, and the
// stand-ins run in directories that hold what callers asked for.
std::vector<std::string> SplitSearchPath(const std::string& path_value);

// The directories of our PATH; the system's default path when PATH is unset.
std::vector<std::string> SearchPath();

// The executable regular file that a program name stands for: the name
// itself when it holds a '/', else the first match in SearchPath().  "" when
// there is none.
std::string FindProgram(const std::string& name);

// Why a child did not start, as the system said it.  Holds nothing once it
// has started.
class ChildError {
 public:
  constexpr ChildError() = default;
  explicit constexpr ChildError(int system_error) : code_(system_error) {}
  // true: the child did not start.
  explicit operator bool() const { return code_ != 0; }
  // The program file (or the directory it was to start in) is not there.
  bool NotFound() const;
  // The system's words for it ("No such file or directory").
  std::string Text() const;
  friend bool operator==(ChildError, ChildError) = default;

 private:
  int code_ = 0;
};

// How a child run ended.
struct ChildResult {
  ChildError error;   // why it did not start; nothing when it did
  // Its exit status; 128 + the signal when a signal ended it, as a shell
  // reports it; 1 when its end could not be read; 127 when it never started.
  int status = 127;
  bool Started() const { return !error; }
};

// What a child starts with.
struct ChildSpec {
  std::string program;            // the program file, as FindProgram gives it ("": not found)
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> env;   // the whole environment (ChildEnvironment)
  // Its standard streams; -1 keeps ours.
  int in = -1;
  int out = -1;
  int err = -1;
  // >= 0: the child leads a session of its own with this terminal as its
  // controlling terminal and all three streams (in, out and err are not used).
  int terminal = -1;
  std::string directory;  // where it starts; empty: our working directory
  // Descriptors of ours (3 and above) that the child inherits under the
  // same numbers: the caller's line, handed to the batch's programs.
  std::vector<int> keep;
};

// One started child, from its start to its reaping.  Every child starts with
// the default handling of every signal and nothing blocked, and with no
// descriptor of ours but the three streams (and those it is told to keep);
// it gets SIGKILL when we end without stopping it (killed outright).  Start
// children from the main thread: the kernel counts a parent's end by the
// thread that forked.
class ChildProcess {
 public:
  // How often a child is looked at where the kernel gives no pidfd (EndFd
  // is -1), as the idle wait's longest sleep.
  static constexpr int kNoPidfdTickMs = 50;

  // Starts the child; error() says why when it did not start.
  explicit ChildProcess(const ChildSpec& spec);
  // A child that has not been reaped yet is stopped (Stop).
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  ChildError error() const { return error_; }
  // Where a signal meant for the child goes, as kill() takes it: the whole
  // process group of a child that leads its own session, else the child.
  pid_t SignalTarget() const { return leads_session_ ? -pid_ : pid_; }

  // Readable once the child has ended; -1 where the kernel has no pidfds:
  // then Reap() every kNoPidfdTickMs.
  int EndFd() const { return pidfd_; }
  // Reaps the child if it has ended, without waiting; true once reaped.
  bool Reap();
  // Waits at most timeout_ms for the child to end (-1: as long as it takes);
  // true once reaped.  A child still running is left running.
  bool WaitFor(int timeout_ms);
  // Waits for the child's end; its exit status.
  int Wait();
  // How long a child told to stop has before it is killed.
  static constexpr int kStopGraceMs = 10000;
  // The one way a child that must go is ended: SIGTERM to SignalTarget(),
  // then, when it has not ended within grace_ms, SIGKILL there; then the
  // wait for its end.  The exit status.
  int Stop(int grace_ms = kStopGraceMs);
  // The second step of Stop, for a caller that waits for the end itself:
  // SIGKILL to SignalTarget().  For a child that led its own session this
  // also reaches what is left of its process group after it was reaped.
  void Kill();

  bool Reaped() const { return reaped_; }
  // The exit status once reaped (ChildResult says how it reads).
  int Status() const { return status_; }
  ChildResult Result() const;

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool leads_session_ = false;
  bool reaped_ = false;
  int status_ = 127;
  ChildError error_;
};

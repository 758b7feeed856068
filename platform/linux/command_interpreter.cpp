// The built-in command interpreter: runs the batch files the door writes (and
// what a sysop adds to them by hand) line by line, and the sysop's shell.
//
// A batch line never reaches a shell: the batch semantics are shell/'s
// BatchInterpreter, and the programs it names are started here with execve
// on a pty of the output window, the caller's line handed over.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/child_runs.h"
#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"
#include "platform/services.h"
#include "platform/shell/batch_interpreter.h"
#include "platform/shell/command_search.h"

namespace {

// How long the message of a shell that would not start stays up.
constexpr int kShellMessageMs = 30000;

// The receive thread stays out of the line while a child may use it; what
// the caller types meanwhile waits in the device until it resumes.
class ReceivePause {
 public:
  explicit ReceivePause(SerialLine* serial) {
    if (serial != nullptr && serial->IsOpen()) {
      serial_ = serial;
      serial_->PauseReceive();
    }
  }
  ~ReceivePause() {
    if (serial_ != nullptr) serial_->ResumeReceive();
  }
  ReceivePause(const ReceivePause&) = delete;
  ReceivePause& operator=(const ReceivePause&) = delete;

 private:
  SerialLine* serial_ = nullptr;
};

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

// What a batch file's program says of itself, on lines that start with its
// own name ("eztape: TETRIS.ZIP is not on the tape", as the stand-ins and
// most Unix programs word their diagnostics), and how it ended, go into the
// sysop's diagnostic log.  One child runs at a time: the launcher holds
// one tap, which the child's output passes through on its way to the window.
struct ProgramTap {
  LocalOutput shown;    // where the output goes on
  std::string batch;    // "RESTORE.BAT"
  std::string prefix;   // "eztape: "
  std::string partial;  // the line not yet ended

  void Take(const char* bytes, size_t count) {
    if (shown) shown(bytes, count);
    partial.append(bytes, count);
    size_t end;
    while ((end = partial.find('\n')) != std::string::npos) {
      std::string line = partial.substr(0, end);
      partial.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(prefix, 0) == 0) DiagnosticLine(batch + ": " + line);
    }
    // A program that never ends a line says nothing the log wants.
    if (partial.size() > 4096) partial.clear();
  }
};

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder the running program was started from.
std::string OwnDirectory() {
  char self[PATH_MAX];
  if (realpath("/proc/self/exe", self) == nullptr) return std::string();
  const std::string path = self;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The launch of a batch file's programs: each on a pty of the output
// window, with the caller's line handed over and the sysop's keys passed on.
class PtyProgramLauncher final : public ProgramLauncher {
 public:
  PtyProgramLauncher(std::string host_cnf, SerialLine* serial, Display* display, LocalOutput output)
      : host_cnf_(std::move(host_cnf)),
        serial_(serial),
        display_(display),
        output_(std::move(output)) {}

  // Before and after a batch file: the caller's line for its programs, and
  // its name for the diagnostic log.
  void BeginBatch(const std::string& batch) {
    batch_ = batch;
    HandLineToChildren();
  }
  void EndBatch() { TakeLineBack(); }

  LaunchEnd Launch(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& directory) override {
    const std::string name = BaseName(program);
    tap_ = ProgramTap{output_, batch_, name + ": ", std::string()};
    PtyChildIo io;
    io.output = [this](const char* bytes, size_t count) { tap_.Take(bytes, count); };
    io.display = display_;
    // The sysop's keys, when the door has a sysop's terminal: a door whose
    // standard input is the caller's line has none, and no caller's byte
    // may reach a batch program as a local key.
    io.input_fd = SysopKeys() ? STDIN_FILENO : -1;
    if (serial_ != nullptr && serial_->IsOpen()) io.line = serial_;
    io.keep = child_line_.fds;
    io.directory = directory;
    const ChildResult result =
        RunChildOnPty(program, argv, ChildEnvironment(ChildSettings(directory)), io);
    // A last line without its line end still counts.
    if (!tap_.partial.empty()) {
      const std::string last = tap_.partial;
      tap_.partial.clear();
      if (last.rfind(tap_.prefix, 0) == 0) DiagnosticLine(batch_ + ": " + last);
    }
    tap_ = ProgramTap{};
    LaunchEnd end;
    end.started = result.Started();
    end.status = result.status;
    if (!result.Started()) {
      end.why = result.error.Text();
      DiagnosticLine(batch_ + ": cannot run " + program + ": " + end.why);
    } else {
      DiagnosticLine(batch_ + ": " + name + " exited with status " + std::to_string(result.status));
    }
    return end;
  }

  std::vector<std::string> SearchPath() const override { return ::SearchPath(); }
  std::string OwnDirectory() const override { return ::OwnDirectory(); }

  // The door has been told to stop, or the caller has hung up.
  bool Interrupted() const override {
    return TerminationSignal() != 0 ||
           (serial_ != nullptr && serial_->IsOpen() && !serial_->Carrier());
  }

  // What every child of the door finds in its environment.
  std::vector<std::pair<std::string, std::string>> ChildSettings(
      const std::string& directory) const {
    std::vector<std::pair<std::string, std::string>> settings = {{"LUMODISK_HOST", host_cnf_},
                                                                 {"PWD", directory}};
    // The caller's line, for a transfer program that takes it over.
    settings.emplace_back("LUMODISK_LINE", child_line_.spec);
    settings.emplace_back("LUMODISK_TELNET", child_line_.telnet ? "yes" : "");
    return settings;
  }

 private:
  // The caller's line as the batch's programs get it: the device it opens
  // again, or the line's own descriptors under numbers of 3 and above (the
  // door's stdin/stdout would be the child's pty there).
  struct ChildLine {
    std::string spec;        // LUMODISK_LINE: "fd:IN,OUT", a device, or ""
    bool telnet = false;
    std::vector<int> fds;    // ours, closed after the batch
  };

  void HandLineToChildren() {
    child_line_ = ChildLine();
    if (serial_ == nullptr || !serial_->IsOpen()) return;
    child_line_.telnet = serial_->Telnet();
    if (serial_->IsSerialPort() || serial_->InputFd() < 0) {
      child_line_.spec = serial_->DevicePath();
      return;
    }
    const int in = fcntl(serial_->InputFd(), F_DUPFD_CLOEXEC, 3);
    const int out = serial_->OutputFd() == serial_->InputFd()
                        ? in
                        : fcntl(serial_->OutputFd(), F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out < 0) {
      if (in >= 0) close(in);
      if (out >= 0 && out != in) close(out);
      return;
    }
    child_line_.fds = in == out ? std::vector<int>{in} : std::vector<int>{in, out};
    child_line_.spec = "fd:" + std::to_string(in) + "," + std::to_string(out);
  }

  void TakeLineBack() {
    for (const int fd : child_line_.fds) close(fd);
    child_line_ = ChildLine();
  }

  // The door's standard input is the sysop's terminal unless the caller's
  // line is one of the door's own streams (--line stdio, fd:0 to fd:2).
  bool SysopKeys() const {
    if (!isatty(STDIN_FILENO)) return false;
    if (serial_ == nullptr) return true;
    const int in = serial_->InputFd(), out = serial_->OutputFd();
    return !((in >= 0 && in <= STDERR_FILENO) || (out >= 0 && out <= STDERR_FILENO));
  }

  std::string host_cnf_;
  std::string batch_;  // the batch file's name, for the diagnostic log
  SerialLine* serial_;
  Display* display_;
  LocalOutput output_;
  ProgramTap tap_;  // on the output of the program that runs now
  ChildLine child_line_;
};

// The door's command interpreter: the batch semantics of shell/ over the
// pty launcher, and the sysop's shell on the sysop's terminal.
class LinuxCommandInterpreter final : public CommandInterpreter {
 public:
  LinuxCommandInterpreter(const HostConfig& config, SerialLine* serial, Display* display,
                          const LocalOutput& output)
      : shell_(config.shell),
        serial_(serial),
        display_(display),
        launcher_(config.path, serial, display, output),
        batch_(&launcher_, [output](const std::string& text) {
          if (!output) return;
          const std::string line = text + "\r\n";
          output(line.data(), line.size());
        }) {}

  BatchOutcome RunBatch(const std::string& dos_path) override {
    ReceivePause pause(serial_);
    launcher_.BeginBatch(BaseName(dos_path));
    const BatchOutcome outcome = batch_.RunBatch(dos_path);
    launcher_.EndBatch();
    if (display_ != nullptr) display_->Flush();
    return outcome;
  }

  bool RefuseProgramsFrom(const std::string& dos_dir) override {
    return batch_.RefuseProgramsFrom(dos_dir);
  }

  std::string ProgramFor(const std::string& command) const override {
    return batch_.ProgramFor(command);
  }

  void RunShell() override {
    if (display_ != nullptr) display_->Suspend();
    {
      ReceivePause pause(serial_);
      StartShell();
    }
    if (display_ != nullptr) display_->Resume();
  }

 private:
  std::string ShellProgram() const {
    if (shell_.find('/') != std::string::npos) return shell_;
    std::string found = FindCommand(SearchPath(), shell_);
    return found.empty() ? shell_ : found;
  }

  void StartShell() {
    const std::string program = ShellProgram();
    const ChildResult result = RunChildOnTerminal(
        program, {program}, ChildEnvironment(launcher_.ChildSettings(WorkingDirectory())));
    if (result.Started()) return;
    // The terminal is in its normal mode now, and the door clears its screen
    // as soon as this returns: the message goes straight to the terminal and
    // stays until the sysop has read it.
    const std::string message = "\r\nCannot start the shell " + program + ": " +
                                result.error.Text() + "\r\nPress Enter to return to the door.\r\n";
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
    WaitForEnter();
  }

  static void WaitForEnter() {
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, kShellMessageMs) > 0) {
      char buffer[256];
      ssize_t ignored = read(STDIN_FILENO, buffer, sizeof buffer);
      (void)ignored;
    }
  }

  std::string shell_;
  SerialLine* serial_;
  Display* display_;
  PtyProgramLauncher launcher_;
  BatchInterpreter batch_;
};

}  // namespace

CommandInterpreter* NewLinuxCommandInterpreter(const HostConfig& config, SerialLine* serial,
                                               Display* display, const LocalOutput& output) {
  return new LinuxCommandInterpreter(config, serial, display, output);
}

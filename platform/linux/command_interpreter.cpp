// The built-in command interpreter: runs the batch files the door writes (and
// what a sysop adds to them by hand) line by line, and the sysop's shell.
//
// A batch line never reaches a shell.  Drive, CD, REM, ECHO and CALL are
// handled here; any other line names a program, which is looked up as DOS
// looks it up and started with execve and its words split as DOS splits them.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/linux/child_process.h"
#include "platform/linux/child_runs.h"
#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"
#include "platform/services.h"
#include "platform/shell/batch_parser.h"
#include "platform/shell/command_search.h"

namespace {

// CALL inside CALL inside ...: deep enough for any real batch file, and a
// batch file that calls itself ends instead of eating the stack.
constexpr int kMaxCallDepth = 16;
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

bool ReadHostFile(const std::string& host_path, std::string* contents) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    contents->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// "C:\TAPE\EZTAPE" is split into the DOS directory and the name; a name
// without a drive or separator gives false.
bool SplitCommandPath(const std::string& command, std::string* dos_dir, std::string* name) {
  const size_t sep = command.find_last_of("\\/");
  if (sep != std::string::npos) {
    *dos_dir = sep == 0 ? command.substr(0, 1) : command.substr(0, sep);
    // "C:\EZTAPE": the separator after the drive belongs to the directory.
    if (dos_dir->size() == 2 && (*dos_dir)[1] == ':') *dos_dir = command.substr(0, sep + 1);
    *name = command.substr(sep + 1);
    return true;
  }
  if (command.size() > 2 && command[1] == ':') {
    *dos_dir = command.substr(0, 2);
    *name = command.substr(2);
    return true;
  }
  return false;
}

// The host path with every link resolved; "" when it does not exist.
std::string RealPath(const std::string& host_path) {
  char buffer[PATH_MAX];
  if (realpath(host_path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

// true when `real_path` is the directory `real_dir` or lies under it.
bool WithinDirectory(const std::string& real_path, const std::string& real_dir) {
  if (real_path.empty() || real_dir.empty()) return false;
  if (real_dir == "/") return true;
  return real_path == real_dir || real_path.rfind(real_dir + "/", 0) == 0;
}

std::string ParentDirectory(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// What a batch file's program says of itself, on lines that start with its
// own name ("eztape: TETRIS.ZIP is not on the tape", as the stand-ins and
// most Unix programs word their diagnostics), and how it ended, go into the
// sysop's diagnostic log.  One child runs at a time, so the tap on its
// output is plain state.
struct ProgramTap {
  LocalOutput shown = nullptr;   // where the output goes on
  std::string batch;             // "RESTORE.BAT"
  std::string prefix;            // "eztape: "
  std::string partial;           // the line not yet ended
};

ProgramTap g_tap;

void TapOutput(const char* bytes, size_t count) {
  if (g_tap.shown != nullptr) g_tap.shown(bytes, count);
  g_tap.partial.append(bytes, count);
  size_t end;
  while ((end = g_tap.partial.find('\n')) != std::string::npos) {
    std::string line = g_tap.partial.substr(0, end);
    g_tap.partial.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(g_tap.prefix, 0) == 0) DiagnosticLine(g_tap.batch + ": " + line);
  }
  // A program that never ends a line says nothing the log wants.
  if (g_tap.partial.size() > 4096) g_tap.partial.clear();
}

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder the running program was started from.
std::string OwnDirectory() {
  const std::string self = RealPath("/proc/self/exe");
  return self.empty() ? std::string() : ParentDirectory(self);
}

class LinuxCommandInterpreter final : public CommandInterpreter {
 public:
  LinuxCommandInterpreter(const HostConfig& config, SerialLine* serial, Display* display,
                          LocalOutput output)
      : host_cnf_(config.path), shell_(config.shell), serial_(serial), display_(display),
        output_(output) {}

  BatchOutcome RunBatch(const std::string& dos_path) override {
    ReceivePause pause(serial_);
    outcome_ = BatchOutcome();
    DosError error = DosError::kNone;
    const std::string host_path = DosHostPath(dos_path, &error);
    if (error != DosError::kNone || host_path.empty() || access(host_path.c_str(), R_OK) != 0) {
      NotFound("Bad command or file name");
      return outcome_;
    }
    batch_ = BaseName(dos_path);
    HandLineToChildren();
    RunBatchFile(host_path, 0);
    TakeLineBack();
    FlushDisplay();
    return outcome_;
  }

  bool RefuseProgramsFrom(const std::string& dos_dir) override {
    refused_dir_ = dos_dir;
    const std::string real_dir = RefusedHostDir();
    for (const std::string& dir : SearchPath()) {
      if (WithinDirectory(RealPath(dir), real_dir)) return false;
    }
    return true;
  }

  std::string ProgramFor(const std::string& command) const override {
    const std::string program = Locate(command);
    return program.empty() || Refused(program) ? std::string() : program;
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
  // A line of the interpreter's own on the local screen.
  void Say(const std::string& text) {
    if (output_ == nullptr) return;
    const std::string line = text + "\r\n";
    output_(line.data(), line.size());
  }

  // A program line that runs nothing: the batch file did not do its work.
  void NotFound(const std::string& text) {
    Say(text);
    ++outcome_.failed;
  }

  // The caller hung up: what the batch file would do next is for nobody.
  bool CallerGone() const { return serial_ != nullptr && serial_->IsOpen() && !serial_->Carrier(); }

  void FlushDisplay() {
    if (display_ != nullptr) display_->Flush();
  }

  std::vector<std::pair<std::string, std::string>> ChildSettings() const {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"LUMODISK_HOST", host_cnf_}, {"PWD", WorkingDirectory()}};
    // The caller's line, for a transfer program that takes it over.
    settings.emplace_back("LUMODISK_LINE", child_line_.spec);
    settings.emplace_back("LUMODISK_TELNET", child_line_.telnet ? "yes" : "");
    return settings;
  }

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

  // Runs a batch file; a batch file named on one of its lines (without CALL)
  // takes its place, as on DOS, and the rest of the first is not run.
  void RunBatchFile(std::string host_path, int depth) {
    while (!host_path.empty()) {
      std::string contents;
      if (!ReadHostFile(host_path, &contents)) {
        NotFound("Batch file missing");
        return;
      }
      host_path = RunLines(SplitBatchLines(contents), depth);
    }
  }

  // The lines of one batch file; gives the batch file to go on with, or "".
  std::string RunLines(const std::vector<std::string>& lines, int depth) {
    for (const std::string& text : lines) {
      // The door has been told to stop, or the caller has hung up: the rest
      // of the batch file is not run.
      if (TerminationSignal() != 0 || CallerGone()) return std::string();
      const BatchLine line = ClassifyBatchLine(text);
      switch (line.kind) {
        case BatchLineKind::kNothing:
          break;
        case BatchLineKind::kDrive:
          if (!DosSelectDrive(line.drive)) Say("Invalid drive specification");
          break;
        case BatchLineKind::kChangeDir:
          ChangeDir(line.text);
          break;
        case BatchLineKind::kEcho:
          Say(line.text);
          break;
        case BatchLineKind::kCall:
          RunCommand(line.text, depth, true);
          break;
        case BatchLineKind::kCommand: {
          std::string next = RunCommand(line.text, depth, false);
          if (!next.empty()) return next;
          break;
        }
      }
    }
    return std::string();
  }

  void ChangeDir(const std::string& path) {
    const bool show_drive = path.size() == 2 && path[1] == ':';
    if (path.empty() || show_drive) {
      const int drive = show_drive ? (path[0] & ~0x20) - 'A' : DosCurrentDrive();
      std::string dir;
      if (drive < 0 || drive >= 26 || !DosCurrentDir(drive, &dir)) {
        Say("Invalid drive specification");
        return;
      }
      Say(std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir);
      return;
    }
    if (DosTryChDir(path) != DosError::kNone) Say("Invalid directory");
  }

  // The host file a command name stands for, or "".
  std::string Locate(const std::string& command) const {
    std::string dos_dir, name;
    if (SplitCommandPath(command, &dos_dir, &name)) {
      DosError error = DosError::kNone;
      const std::string host_dir = DosHostPath(dos_dir, &error);
      if (error != DosError::kNone || host_dir.empty()) return std::string();
      return FindCommandIn(host_dir, name);
    }
    std::vector<std::string> dirs{WorkingDirectory()};
    for (std::string& dir : SearchPath()) dirs.push_back(std::move(dir));
    // Last, the door's own folder: a BBS that gives its doors an environment
    // of its own (PATH gone) still has eztape and dsz run from beside it.
    const std::string own = OwnDirectory();
    if (!own.empty()) dirs.push_back(own);
    return FindCommand(dirs, command);
  }

  // The refused directory on the host, links resolved; "" when none is set
  // or it does not exist (then nothing can have landed in it).
  std::string RefusedHostDir() const {
    if (refused_dir_.empty()) return std::string();
    DosError error = DosError::kNone;
    const std::string host = DosHostPath(refused_dir_, &error);
    return error != DosError::kNone ? std::string() : RealPath(host);
  }

  // A program found in the refused directory, by its own path or through a
  // link that points into it.
  bool Refused(const std::string& program) const {
    const std::string real_dir = RefusedHostDir();
    return WithinDirectory(RealPath(ParentDirectory(program)), real_dir) ||
           WithinDirectory(RealPath(program), real_dir);
  }

  // Runs one command line; gives the batch file it chains to, or "".
  std::string RunCommand(const std::string& text, int depth, bool call) {
    std::vector<std::string> words = SplitDosArguments(text);
    if (words.empty()) return std::string();
    std::string program = ProgramFor(words.front());
    if (program.empty()) {
      NotFound("Bad command or file name");
      return std::string();
    }
    if (IsBatchFileName(program)) {
      if (!call) return program;
      if (depth + 1 >= kMaxCallDepth) {
        NotFound("Batch files called too deep: " + words.front());
        return std::string();
      }
      RunBatchFile(program, depth + 1);
      return std::string();
    }
    words.front() = program;
    Launch(program, words);
    return std::string();
  }

  void Launch(const std::string& program, const std::vector<std::string>& argv) {
    const std::string name = BaseName(program);
    g_tap = ProgramTap{output_, batch_, name + ": ", std::string()};
    PtyChildIo io;
    io.output = TapOutput;
    io.display = display_;
    // The sysop's keys, when the door has a sysop's terminal: a door whose
    // standard input is the caller's line has none, and no caller's byte
    // may reach a batch program as a local key.
    io.input_fd = SysopKeys() ? STDIN_FILENO : -1;
    if (serial_ != nullptr && serial_->IsOpen()) io.line = serial_;
    io.keep = child_line_.fds;
    const ChildResult result = RunChildOnPty(program, argv, ChildEnvironment(ChildSettings()), io);
    // A last line without its line end still counts.
    if (!g_tap.partial.empty()) {
      const std::string last = g_tap.partial;
      g_tap.partial.clear();
      if (last.rfind(g_tap.prefix, 0) == 0) DiagnosticLine(batch_ + ": " + last);
    }
    if (!result.Started() || result.status != 0) {
      ++outcome_.failed;
    } else {
      ++outcome_.succeeded;
    }
    if (!result.Started()) {
      Say("Cannot run " + program + ": " + result.error.Text());
      DiagnosticLine(batch_ + ": cannot run " + program + ": " + result.error.Text());
    } else {
      DiagnosticLine(batch_ + ": " + name + " exited with status " + std::to_string(result.status));
    }
    g_tap = ProgramTap{};
  }

  // The door's standard input is the sysop's terminal unless the caller's
  // line is one of the door's own streams (--line stdio, fd:0 to fd:2).
  bool SysopKeys() const {
    if (!isatty(STDIN_FILENO)) return false;
    if (serial_ == nullptr) return true;
    const int in = serial_->InputFd(), out = serial_->OutputFd();
    return !((in >= 0 && in <= STDERR_FILENO) || (out >= 0 && out <= STDERR_FILENO));
  }

  std::string ShellProgram() const {
    if (shell_.find('/') != std::string::npos) return shell_;
    std::string found = FindCommand(SearchPath(), shell_);
    return found.empty() ? shell_ : found;
  }

  void StartShell() {
    const std::string program = ShellProgram();
    const ChildResult result =
        RunChildOnTerminal(program, {program}, ChildEnvironment(ChildSettings()));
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

  std::string host_cnf_;
  std::string shell_;
  std::string refused_dir_;   // DOS path; callers' files land there
  std::string batch_;         // the batch file's name, for the diagnostic log
  SerialLine* serial_;
  Display* display_;
  LocalOutput output_;
  ChildLine child_line_;
  BatchOutcome outcome_;  // of the batch file that runs now
};

}  // namespace

CommandInterpreter* NewLinuxCommandInterpreter(const HostConfig& config, SerialLine* serial,
                                               Display* display, LocalOutput output) {
  return new LinuxCommandInterpreter(config, serial, display, output);
}

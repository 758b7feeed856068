#include "platform/shell/batch_interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/dos/dos_files.h"
#include "platform/shell/batch_parser.h"
#include "platform/shell/command_search.h"

namespace {

// CALL inside CALL inside ...: deep enough for any real batch file, and a
// batch file that calls itself ends instead of eating the stack.
constexpr int kMaxCallDepth = 16;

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

}  // namespace

BatchInterpreter::BatchInterpreter(ProgramLauncher* launcher, SayLine say)
    : launcher_(launcher), say_(std::move(say)) {}

BatchOutcome BatchInterpreter::RunBatch(const std::string& dos_path) {
  outcome_ = BatchOutcome();
  DosError error = DosError::kNone;
  const std::string host_path = DosHostPath(dos_path, &error);
  if (error != DosError::kNone || host_path.empty() || access(host_path.c_str(), R_OK) != 0) {
    NotFound("Bad command or file name");
    return outcome_;
  }
  RunBatchFile(host_path, 0);
  return outcome_;
}

bool BatchInterpreter::RefuseProgramsFrom(const std::string& dos_dir) {
  refused_dir_ = dos_dir;
  const std::string real_dir = RefusedHostDir();
  for (const std::string& dir : launcher_->SearchPath()) {
    if (WithinDirectory(RealPath(dir), real_dir)) return false;
  }
  return true;
}

std::string BatchInterpreter::ProgramFor(const std::string& command) const {
  const std::string program = Locate(command);
  return program.empty() || Refused(program) ? std::string() : program;
}

void BatchInterpreter::Say(const std::string& text) const {
  if (say_) say_(text);
}

// A program line that runs nothing: the batch file did not do its work.
void BatchInterpreter::NotFound(const std::string& text) {
  Say(text);
  ++outcome_.failed;
}

// Runs a batch file; a batch file named on one of its lines (without CALL)
// takes its place, as on DOS, and the rest of the first is not run.
void BatchInterpreter::RunBatchFile(std::string host_path, int depth) {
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
std::string BatchInterpreter::RunLines(const std::vector<std::string>& lines, int depth) {
  for (const std::string& text : lines) {
    // The door has been told to stop, or the caller has hung up: the rest
    // of the batch file is not run.
    if (launcher_->Interrupted()) return std::string();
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

void BatchInterpreter::ChangeDir(const std::string& path) {
  const bool show_drive = path.size() == 2 && path[1] == ':';
  std::string said;
  if (path.empty() || show_drive) {
    const int drive = show_drive ? (path[0] & ~0x20) - 'A' : DosCurrentDrive();
    std::string dir;
    if (drive < 0 || drive >= 26 || !DosCurrentDir(drive, &dir)) {
      said = "Invalid drive specification";
    } else {
      said = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
    }
  } else if (DosTryChDir(path) != DosError::kNone) {
    said = "Invalid directory";
  }
  if (!said.empty()) Say(said);
}

// The host file a command name stands for, or "".
std::string BatchInterpreter::Locate(const std::string& command) const {
  std::string dos_dir, name;
  if (SplitCommandPath(command, &dos_dir, &name)) {
    DosError error = DosError::kNone;
    const std::string host_dir = DosHostPath(dos_dir, &error);
    if (error != DosError::kNone || host_dir.empty()) return std::string();
    return FindCommandIn(host_dir, name);
  }
  std::vector<std::string> dirs{WorkingDirectory()};
  for (std::string& dir : launcher_->SearchPath()) dirs.push_back(std::move(dir));
  const std::string own = launcher_->OwnDirectory();
  if (!own.empty()) dirs.push_back(own);
  return FindCommand(dirs, command);
}

// The refused directory on the host, links resolved; "" when none is set
// or it does not exist (then nothing can have landed in it).
std::string BatchInterpreter::RefusedHostDir() const {
  if (refused_dir_.empty()) return std::string();
  DosError error = DosError::kNone;
  const std::string host = DosHostPath(refused_dir_, &error);
  return error != DosError::kNone ? std::string() : RealPath(host);
}

// A program found in the refused directory, by its own path or through a
// link that points into it.
bool BatchInterpreter::Refused(const std::string& program) const {
  const std::string real_dir = RefusedHostDir();
  return WithinDirectory(RealPath(ParentDirectory(program)), real_dir) ||
         WithinDirectory(RealPath(program), real_dir);
}

// Runs one command line; gives the batch file it chains to, or "".
std::string BatchInterpreter::RunCommand(const std::string& text, int depth, bool call) {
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

// Each program line counts as done only when its program ended with 0.
void BatchInterpreter::Launch(const std::string& program, const std::vector<std::string>& argv) {
  const LaunchEnd end = launcher_->Launch(program, argv, WorkingDirectory());
  if (!end.started || end.status != 0) {
    ++outcome_.failed;
  } else {
    ++outcome_.succeeded;
  }
  if (!end.started) Say("Cannot run " + program + ": " + end.why);
}

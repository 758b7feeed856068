#include "app/caller_separation.h"

#include <cctype>
#include <vector>

#include "app/door_config.h"
#include "app/restore_list.h"
#include "dev/serial.h"
#include "door/door.h"
#include "door/failure.h"
#include "platform/failure_report.h"
#include "platform/dos/dos_files.h"
#include "platform/services.h"

std::string TapeProgramFolder() {
  const std::string& dir = DoorConfig.TapeProgramDir;
  if (dir.size() >= 2 && dir[1] == ':') return dir;
  return DoorConfig.FilesDrive + dir;
}

namespace {

const char kCrlf[] = "\r\n";

// The refusal goes to the sysop's screen and stderr only: it names the
// machine's folders, which are no business of the caller's.
[[noreturn]] void RefuseStart(const std::string& why) {
  if (DoorState.LocalMode == 0) ComClose();
  DoorState.LocalMode = 1;
  NoteFailure(why);
  StartupFailed(std::string(kCrlf) + kCrlf);
}

struct CallerRecord {
  bool present = false;
  std::string user;
  std::string node;
};

// A link (or a FIFO, a device) at a work file's name is none of the door's
// files: it is never read, and at the start it is removed (the link itself,
// never what it points to), so that the door writes a new file there.
bool WorkFileThere(const char* name) { return FileMissing(name) == 0 && DosIsPlainFile(name); }

void RemoveWhatIsNotAWorkFile() {
  for (const char* name : kWorkFiles) {
    if (!DosIsPlainFile(name)) DosTryDelete(name);
  }
  if (!DosIsPlainFile(kCallerRecord)) DosTryDelete(kCallerRecord);
}

CallerRecord ReadCallerRecord() {
  CallerRecord record;
  if (!WorkFileThere(kCallerRecord)) return record;
  DosTextFile file;
  file.OpenReadOwn(kCallerRecord);
  record.present = true;
  if (!file.Eof()) record.user = file.ReadLine();
  if (!file.Eof()) record.node = file.ReadLine();
  file.Close();
  return record;
}

std::string Folded(const std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::string out = name.substr(first, name.find_last_not_of(' ') - first + 1);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The lines of a work file in WorkDir; none when it is missing.
std::vector<std::string> WorkFileLines(const char* name) {
  std::vector<std::string> lines;
  if (!WorkFileThere(name)) return lines;
  DosTextFile file;
  file.OpenReadOwn(name);
  while (!file.Eof()) lines.push_back(file.ReadLine());
  file.Close();
  return lines;
}

// What `text` holds between its last two double quotes, after the last
// backslash: the name in a TEMP.DAT line ("NAME") or an RPF source line
// (/s "1:\BASE\AREA\NAME").
std::string QuotedName(const std::string& text) {
  const size_t close = text.rfind('"');
  if (close == std::string::npos || close == 0) return std::string();
  const size_t open = text.rfind('"', close - 1);
  if (open == std::string::npos) return std::string();
  std::string inside = text.substr(open + 1, close - open - 1);
  const size_t sep = inside.find_last_of("\\/");
  return sep == std::string::npos ? inside : inside.substr(sep + 1);
}

// The names the previous call's list and restore asked for: these are the
// files it may have put into RestoreDir.  Only plain names, so that a damaged
// or edited work file never names a file anywhere else.
std::vector<std::string> NamesOfTheRestore() {
  std::vector<std::string> names;
  for (std::string line : WorkFileLines("FILES.DAT")) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    names.push_back(line);
  }
  for (const char* quoted : {"TEMP.DAT", "RESTORE.RPF"}) {
    for (const std::string& line : WorkFileLines(quoted)) names.push_back(QuotedName(line));
  }
  std::vector<std::string> plain;
  for (const std::string& name : names) {
    if (IsPlainFileName(name)) plain.push_back(name);
  }
  return plain;
}

// The work files of another caller's call, and what they restored.
void RemoveWorkFilesOfAnotherCaller() {
  for (const std::string& name : NamesOfTheRestore()) {
    DosTryDelete(DoorConfig.RestoreDir + "\\" + name);
  }
  for (const char* name : kWorkFiles) DosTryDelete(name);
}

void WriteCallerRecord() {
  DosTextFile file;
  file.CreateOwn(kCallerRecord);
  file.WriteLine(DoorState.UserName);
  file.WriteLine(std::to_string(DoorState.NodeNumber));
  file.Close();
}

}  // namespace

std::string RestoreDirConflict() {
  const std::string head = "LUMODISK.CNF line 6: RestoreDir " + DoorConfig.RestoreDir;
  const std::string tail = ": restored files would be run in place of the door's programs";
  if (DosSameDirectory(DoorConfig.RestoreDir, DoorConfig.WorkDir))
    return head + " is the WorkDir (line 8)" + tail;
  if (DosSameDirectory(DoorConfig.RestoreDir, TapeProgramFolder()))
    return head + " is the TapeProgramDir (line 5)" + tail;
  // A restore may write into any folder below RestoreDir: the tape
  // program's folder there is as much in its way.
  if (DosDirectoryWithin(TapeProgramFolder(), DoorConfig.RestoreDir))
    return head + " holds the TapeProgramDir (line 5) " + TapeProgramFolder() + tail;
  return std::string();
}

void GuardRestoreDir() {
  std::string why = RestoreDirConflict();
  if (why.empty() && !Sys.interpreter->RefuseProgramsFrom(DoorConfig.RestoreDir)) {
    why = "LUMODISK.CNF line 6: RestoreDir " + DoorConfig.RestoreDir +
          " is a folder on the PATH: restored files would be run in place of the door's programs";
  }
  if (!why.empty()) RefuseStart(why);
}

void LockWorkDir() {
  const DirectoryLock lock = DosLockDirectory(DoorConfig.WorkDir);
  // A WorkDir that cannot be opened fails at the first change to it, in the
  // error exit, as it always has.
  if (lock == DirectoryLock::kNoFolder) return;
  FailureContext where("LUMODISK.CNF line 8");
  DosEnterDir(DoorConfig.WorkDir);
  if (lock == DirectoryLock::kHeld) {
    // The node that holds it wrote CALLER.DAT as soon as it had the lock.
    const std::string node = ReadCallerRecord().node;
    RefuseStart("WorkDir " + DoorConfig.WorkDir + " is in use by " +
                (node.empty() ? std::string("another node") : "node " + node));
  }
  RemoveWhatIsNotAWorkFile();
  // Work files that a call ended without its sign-off left behind stay for
  // the same caller calling back, never for another.  Files without a
  // record (written by hand) are kept as they are.
  const CallerRecord previous = ReadCallerRecord();
  if (previous.present && Folded(previous.user) != Folded(DoorState.UserName)) {
    RemoveWorkFilesOfAnotherCaller();
  }
  WriteCallerRecord();
}

#include "app/caller_separation.h"

#include <cctype>

#include "app/caller_record.h"
#include "app/door_config.h"
#include "dev/serial.h"
#include "door/door.h"
#include "door/failure.h"
#include "platform/dos/dos_files.h"
#include "platform/failure_report.h"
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

// A link (or a FIFO, a device) at a work file's name is none of the door's
// files: it is never read, and at the start it is removed (the link itself,
// never what it points to), so that the door writes a new file there.
void RemoveWhatIsNotAWorkFile() {
  for (const char* name : kWorkFiles) {
    if (!DosIsPlainFile(name)) DosTryDelete(name);
  }
  if (!DosIsPlainFile(kCallerRecord)) DosTryDelete(kCallerRecord);
}

std::string Folded(const std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::string out = name.substr(first, name.find_last_not_of(' ') - first + 1);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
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
  CallerRecord record = ReadCallerRecord();
  if (record.present && Folded(record.user) != Folded(DoorState.UserName)) {
    // Of what RestoreDir holds, only the files noted for that caller, still
    // as their restore left them, go; a name in a list says nothing.
    RemoveRestoredFiles(&record);
    for (const char* name : kCallWorkFiles) DosTryDelete(name);
  }
  ForgetChangedFiles(&record);
  record.user = DoorState.UserName;
  record.node = std::to_string(DoorState.NodeNumber);
  WriteCallerRecord(record);
}

#include "app/caller_separation.h"

#include "app/door_config.h"
#include "dev/serial.h"
#include "door/door.h"
#include "door/failure.h"
#include "platform/failure_report.h"
#include "platform/dos/dos_files.h"
#include "platform/services.h"

namespace {

const char kCrlf[] = "\r\n";

// RESTORE.BAT selects FilesDrive before its CD, so a TapeProgramDir without
// a drive of its own is on that drive.
std::string TapeProgramFolder() {
  const std::string& dir = DoorConfig.TapeProgramDir;
  if (dir.size() >= 2 && dir[1] == ':') return dir;
  return DoorConfig.FilesDrive + dir;
}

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

CallerRecord ReadCallerRecord() {
  CallerRecord record;
  if (FileMissing(kCallerRecord) != 0) return record;
  DosTextFile file;
  file.OpenRead(kCallerRecord);
  record.present = true;
  if (!file.Eof()) record.user = file.ReadLine();
  if (!file.Eof()) record.node = file.ReadLine();
  file.Close();
  return record;
}

void WriteCallerRecord() {
  DosTextFile file;
  file.Create(kCallerRecord);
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
  DosChDir(DoorConfig.WorkDir);
  if (lock == DirectoryLock::kHeld) {
    // The node that holds it wrote CALLER.DAT as soon as it had the lock.
    const std::string node = ReadCallerRecord().node;
    RefuseStart("WorkDir " + DoorConfig.WorkDir + " is in use by " +
                (node.empty() ? std::string("another node") : "node " + node));
  }
  WriteCallerRecord();
}

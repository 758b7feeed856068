#include "app/door_config.h"

#include "platform/failure_report.h"
#include "platform/log_text.h"

DoorConfigRecord DoorConfig;
std::string CurrentArea;
DosTextFile ActivityLog;

void LogEntry(const std::string& entry) { ActivityLog.WriteLine(OneLogLine(entry)); }

namespace {

// A folder written rooted but without a drive ("\WORK") is on the drive that
// is current now, as the configuration is read; the door later changes to
// an area's drive, and the work files must not follow it there.  (A name
// starting with "/" is a host path, on whichever drive holds it.)
std::string OnTheCurrentDrive(const std::string& dir) {
  if (dir.empty() || dir[0] != '\\') return dir;
  return std::string(1, static_cast<char>('A' + DosCurrentDrive())) + ":" + dir;
}

}  // namespace

void ReadLumodiskConfig(const std::string& name) {
  DosTextFile file;
  file.OpenRead(name);
  FailureContext need("19 lines needed");
  std::string* const fields[] = {
      &DoorConfig.DoorSysDir,  &DoorConfig.BbsNameLine,    &DoorConfig.ConfigFlagLine,
      &DoorConfig.FilesDrive,  &DoorConfig.TapeProgramDir, &DoorConfig.RestoreDir,
      &DoorConfig.TapeBaseDir, &DoorConfig.WorkDir,        &DoorConfig.UserInfoDir};
  // Each value is the whole line as written; a file shorter than 19 lines
  // ends in the error exit (input past the end of the file).
  for (std::string* field : fields) *field = file.ReadLine();
  for (std::string& area : DoorConfig.AreaPath) area = file.ReadLine();
  file.Close();
  DoorConfig.WorkDir = OnTheCurrentDrive(DoorConfig.WorkDir);
}

void ResetAppState() {
  DoorConfig = DoorConfigRecord();
  CurrentArea.clear();
  ActivityLog.Close();
}

// DRIVE: the drive and directory saved before the sysop's DOS shell and
// restored after it, whatever the sysop did there.
#include "door/drive.h"

#include "dev/serial.h"
#include "platform/dos/dos_files.h"
#include "platform/services.h"

std::string GetCurrentDrive() {
  return std::string(1, static_cast<char>('A' + DosCurrentDrive())) + ":";
}

std::string GetCurrentDir() {
  std::string dir;
  if (!DosCurrentDir(DosCurrentDrive(), &dir)) return std::string();
  return GetCurrentDrive() + "\\" + dir;
}

void SetCurrentDir(const std::string& location) {
  int index = 0;
  if (!location.empty()) {
    char letter = location[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    index = letter - 'A';
  }
  if (index < 0) index = 0;
  DosSelectDrive(index);   // an index that names no drive leaves the drive as it was
  // An empty location means the directory could not be saved: there is
  // nothing to go back to.
  if (!location.empty()) DosChDir(location);
}

BatchOutcome RunBatchFile(const std::string& dos_path) {
  const DosDriveState saved = DosSaveDrives();
  ComFlushOutput();  // the batch's programs may write to the line themselves
  const BatchOutcome outcome = Sys.interpreter->RunBatch(dos_path);
  DosRestoreDrives(saved);
  return outcome;
}

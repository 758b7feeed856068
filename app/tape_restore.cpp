/*
 * Turns FILES.DAT into the two files that drive the tape program and, if the caller agrees, runs
 * the batch. RESTORE.BAT starts the program with RESTORE.RPF, which holds a head and one source
 * line for each accepted name. The functions that build these lines only return text made from
 * DoorConfig and CurrentArea; the writing is done in WriteRestoreFiles.
 */
#include "app/tape_restore.h"

#include "app/door_config.h"
#include "app/restore_list.h"
#include "door/door.h"
#include "platform/services.h"

namespace {

// The file belongs to the calling function and is left open, because RESTORE.RPF gets its source
// lines after the head.
void WriteLines(const std::string& name, const std::vector<std::string>& lines, DosTextFile& file) {
  file.CreateOwn(name);
  for (const std::string& line : lines) file.WriteLine(line);
}

// RESTORE.BAT and RESTORE.RPF, written before the caller confirms.
void WriteRestoreFiles() {
  DosTextFile list;
  list.OpenReadOwn("FILES.DAT");
  DosTextFile batch;
  WriteLines("RESTORE.BAT", RestoreBatchLines(), batch);
  batch.Close();
  DosTextFile rpf;
  WriteLines("RESTORE.RPF", RestoreParameterHead(), rpf);
  while (!list.Eof()) {
    std::string name = list.ReadLine();
    // FILES.DAT outlives the call; a line that is not a plain file name
    // (an edited or damaged list) never reaches the tape program.
    if (IsPlainFileName(name)) rpf.WriteLine(RestoreSourceLine(name));
  }
  list.Close();
  rpf.Close();
}

}  // namespace

std::vector<std::string> RestoreBatchLines() {
  // The drive has a line of its own because CD with a path does not change the current drive.
  return {DoorConfig.FilesDrive, "CD " + DoorConfig.TapeProgramDir,
          "EZTAPE RESTORE /w 1 /f " + DoorConfig.WorkDir + "\\RESTORE.RPF"};
}

std::vector<std::string> RestoreParameterHead() {
  return {"/t " + DoorConfig.RestoreDir + " /p 1 /k 0 /u 1 /m 0 /o 0", " "};
}

// With base directory FILES, area GAMES and name A.ZIP, the quoted path is "1:\FILES\GAMES\A.ZIP".
std::string RestoreSourceLine(const std::string& name) {
  return "/b /b rhs /s \"1:\\" + DoorConfig.TapeBaseDir + "\\" + CurrentArea + "\\" + name + "\"";
}

void TapeRestoreJob() {
  DosEnterDir(DoorConfig.WorkDir);
  WriteRestoreFiles();
  PrintLine("Average restore time is approx. 3-5 mins w/8 files", kNoBell, kNewLine);
  PrintLine("Are you ready to restore? (Y/N) : ", kNoBell, kSameLine);
  std::string answer(3, ' ');
  InputLine(answer);
  if (!answer.empty() && answer[0] == 'Y') {
    PrintLine("Starting the restore process, please wait!....", kRingBell, kNewLine);
    LogEntry(std::string(kLogIndent) + "RESTORE process was started at :" + TimeText());
    const ActivityScope restoring(Activity::kRestoreRunning);
    RunBatchFile("restore.bat");
  } else {
    PrintLine("I changed my mind I'd like the main menu, so...  ", kNoBell, kSameLine);
    PressAnyKey();
  }
  // The batch holds a drive change and a CD, so the work directory is entered again.
  DosEnterDir(DoorConfig.WorkDir);
  LogEntry(std::string(kLogIndent) + "RESTORE process ended at :" + TimeText());
}

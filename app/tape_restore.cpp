#include "app/tape_restore.h"

#include "app/activities.h"
#include "app/caller_record.h"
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

// RESTORE.BAT and RESTORE.RPF, written before the caller confirms; gives
// the names the tape is asked for.
std::vector<std::string> WriteRestoreFiles() {
  std::vector<std::string> names;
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
    if (!IsPlainFileName(name)) continue;
    rpf.WriteLine(RestoreSourceLine(name));
    names.push_back(name);
  }
  list.Close();
  rpf.Close();
  return names;
}

// This restore's files are the only ones the record notes from now on:
// what an earlier restore of the call left is removed, so RestoreDir holds
// no more than one list's files for a caller, and a name the tape no longer
// gives is never answered with an older file.
void ForgetEarlierRestores() {
  CallerRecord record = ReadCallerRecord();
  RemoveRestoredFiles(&record);
  WriteCallerRecord(record);
}

// A restore that did not bring back every name, or whose programs failed,
// is told to the caller (what the tape program printed is the sysop's), and
// the log keeps the count.  A restore that went well says nothing more.
void ReportRestore(const std::vector<std::string>& names, const BatchOutcome& outcome) {
  const CallerRecord record = ReadCallerRecord();
  std::vector<std::string> missing;
  for (const std::string& name : names) {
    if (!StillAsRestored(record, name)) missing.push_back(name);
  }
  if (missing.empty() && outcome.failed == 0) return;
  const std::string count = std::to_string(names.size() - missing.size()) + " of " +
                            std::to_string(names.size()) + " files restored";
  LogEntry(std::string(kLogIndent) + count);
  NewLines(1);
  AnsiPrint("\x1b[0;1;31m");
  for (const std::string& name : missing) PrintLine(name + " was not restored", kNoBell, kNewLine);
  PrintLine(count, kRingBell, kNewLine);
  NewLines(1);
  PressAnyKey();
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
  const std::vector<std::string> names = WriteRestoreFiles();
  PrintLine("Average restore time is approx. 3-5 mins w/8 files", kNoBell, kNewLine);
  PrintLine("Are you ready to restore? (Y/N) : ", kNoBell, kSameLine);
  std::string answer(3, ' ');
  InputLine(answer);
  const bool confirmed = !answer.empty() && answer[0] == 'Y';
  BatchOutcome outcome;
  if (confirmed) {
    PrintLine("Starting the restore process, please wait!....", kRingBell, kNewLine);
    LogEntry(std::string(kLogIndent) + "RESTORE process was started at :" + TimeText());
    ForgetEarlierRestores();
    const ActivityScope restoring(kRestoreRunningActivity);
    outcome = RunBatchFile("restore.bat");
  } else {
    PrintLine("I changed my mind I'd like the main menu, so...  ", kNoBell, kSameLine);
    PressAnyKey();
  }
  DosEnterDir(DoorConfig.WorkDir);
  LogEntry(std::string(kLogIndent) + "RESTORE process ended at :" + TimeText());
  if (confirmed) ReportRestore(names, outcome);
}

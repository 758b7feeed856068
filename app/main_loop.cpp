#include "app/main_loop.h"

#include "app/activities.h"
#include "app/door_config.h"
#include "app/download.h"
#include "app/file_areas.h"
#include "app/help.h"
#include "app/restore_list.h"
#include "app/screens.h"
#include "app/tape_restore.h"
#include "door/door.h"

namespace {

void RestoreCommand() {
  DosEnterDir(DoorConfig.WorkDir);
  // The area goes into every name the tape is asked for: with none chosen (or
  // one not offered) the names would reach outside every area, so the caller
  // is told to pick one, as when there is no list.
  if (FileMissing("FILES.DAT") != 0 || !CurrentAreaOffered()) {
    PrintLine("You MUST select a file area and create a restore list", kNoBell, kNewLine);
    PrintLine("BEFORE trying to restore any available files!", kRingBell, kNewLine);
    // The menu clears the screen as soon as this returns: without a pause
    // the refusal would never be read.
    PressAnyKey();
    return;
  }
  TapeRestoreJob();
}

[[noreturn]] void SignOff() {
  std::string time = TimeText();
  LogEntry(time + " Signed off NORMALLY.  ");
  LogEntry(std::string(70, '*'));
  ActivityLog.Close();
  SignOffScreen();
}

}  // namespace

std::string MainPrompt() {
  std::string minutes = std::to_string(DoorState.MinutesNow);
  if (DoorState.AnsiMode == 1)
    return "\x1b[0;1;33m[\x1b[0;1;31m" + minutes + " mins - \x1b[0;1;33mA,C,D,F,R,Y,?,! ] Main Command : ";
  return "[" + minutes + " mins - A,C,D,F,R,Y,?,! ] Main Command : ";
}

void InvalidResponse() {
  NewLines(2);
  AnsiPrint("\x1b[0;1;31m");
  PrintLine("Please Enter A Valid Response!", kRingBell, kNewLine);
  NewLines(1);
  PressAnyKey();
}

void PageCommand() {
  int16_t kept = DoorState.PageBell;
  DoorState.PageBell = 1;
  DosEnterDir(DoorConfig.WorkDir);
  LogEntry(std::string(kLogIndent) + "Paged sysop at " + TimeText());
  PageSysop();
  DoorState.PageBell = kept;
}

void MainCommandLoop() {
  CheckTimeLeft();
  for (;;) {
    ReportActivity(kMainMenuActivity);
    DosEnterDir(DoorConfig.WorkDir);
    std::string prompt = MainPrompt();
    ClearScreen();
    ShowFile("MAIN");
    PrintLine(prompt, kNoBell, kSameLine);
    std::string answer(1, ' ');
    InputLine(answer);
    if (answer == "A") {
      DosEnterDir(DoorConfig.WorkDir);
      LogEntry(std::string(kLogIndent) + "AREA CHANGE menu selected");
      AreaMenu();
    } else if (answer == "F") {
      FileListing();
    } else if (answer == "D") {
      DownloadJob();
    } else if (answer == "Y") {
      PageCommand();
    } else if (answer == "?") {
      OnlineHelp();
    } else if (answer == "C") {
      CreateRestoreList();
    } else if (answer == "R") {
      RestoreCommand();
    } else if (answer == "*") {
      // Redraws the menu; not named in the prompt or the help.
    } else if (answer == "!") {
      SignOff();
    } else {
      InvalidResponse();
    }
  }
}

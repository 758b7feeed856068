#include "app/file_areas.h"

#include <cctype>
#include <iterator>

#include "app/activities.h"
#include "app/door_config.h"
#include "app/main_loop.h"
#include "door/door.h"
#include "platform/failure_report.h"

namespace {

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void SorryScreen() {
  NewLines(5);
  AnsiPrint("\x1b[0;1;37m");
  PrintLine("          SORRY.....", kNoBell, kNewLine);
  AnsiPrint("\x1b[0;37m");
  PrintLine("          The File area that you chose, is not available at this time", kRingBell,
            kNewLine);
  PrintLine("          please select another!", kNoBell, kNewLine);
  PressAnyKey();
}

}  // namespace

std::string AreaPrompt() {
  std::string minutes = std::to_string(DoorState.MinutesNow);
  if (DoorState.AnsiMode == 1)
    return "\x1b[0;1;33m[\x1b[0;1;31m" + minutes + " mins\x1b[0;1;33m] What file area ? : ";
  return "[" + minutes + " mins] What file area ? : ";
}

bool CurrentAreaOffered() {
  if (CurrentArea.find_first_not_of(' ') == std::string::npos) return false;
  if (CurrentArea == kAreaNotOffered) return false;
  for (const std::string& area : DoorConfig.AreaPath) {
    if (area == CurrentArea) return true;
  }
  return false;
}

void AreaMenu() {
  const ActivityScope choosing(kAreaMenuActivity);
  CheckTimeLeft();
  for (;;) {
    std::string prompt = AreaPrompt();
    ClearScreen();
    ShowFile("AREAMEN");
    PrintLine(prompt, kNoBell, kSameLine);
    CurrentArea = std::string(1, ' ');
    std::string answer(1, ' ');
    InputLine(answer);
    if (answer.size() == 1 && answer[0] >= 'A' && answer[0] <= 'J') {
      LogEntry(std::string(kLogIndent) + "Caller changed to file area [" + answer + "]");
      CurrentArea = DoorConfig.AreaPath[answer[0] - 'A'];
      return;
    }
    if (answer == "!") return;
    InvalidResponse();
  }
}

namespace {

// Where the current area's folder comes from, for a failure's message:
// line 4 and the area's own line.
std::string AreaLines() {
  for (size_t i = 0; i < std::size(DoorConfig.AreaPath); ++i) {
    if (DoorConfig.AreaPath[i] == CurrentArea) {
      return "area " + std::string(1, static_cast<char>('A' + i)) + ", LUMODISK.CNF lines 4 and " +
             std::to_string(10 + i);
    }
  }
  return "LUMODISK.CNF line 4";
}

}  // namespace

void FileListing() {
  const ActivityScope reading(kListingActivity);
  ClearScreen();
  if (CurrentArea == kAreaNotOffered) {
    SorryScreen();
    return;
  }
  DosEnterDir(DoorConfig.WorkDir);
  LogEntry(std::string(kLogIndent) + "Viewed available files for [" + UpperCase(CurrentArea) + "]");
  // A directory's trailing blanks are no part of its name: after "!" at the
  // area menu (one blank) this is the files drive's current directory.
  // With no drive and no area there is nothing to list: an empty screen.
  const std::string listing = DoorConfig.FilesDrive + CurrentArea;
  if (listing.find_first_not_of(' ') != std::string::npos) {
    {
      FailureContext where(AreaLines());
      DosEnterDir(listing);
    }
    ShowFile("files.bbs");
  }
  PressAnyKey();
  DosEnterDir(DoorConfig.WorkDir);
}

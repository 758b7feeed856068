// SYSPAGE: the caller calls the sysop to the keyboard.  About thirty seconds
// of dots on both screens, a bell for the caller and the speaker for the
// sysop; Ctrl-F10 or F10 on the local keyboard answers with a chat.
#include "door/syspage.h"

#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/dochat.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"
#include "door/node_report.h"
#include "door/wait.h"
#include "platform/services.h"

namespace {

constexpr int kPasses = 30;
constexpr int kPairsPerBurst = 15;
constexpr int kLowHz = 523;
constexpr int kHighHz = 659;
constexpr int kToneTicks = 1;

const char kGreen[] = "\x1b[0;1;32m";
const char kYellow[] = "\x1b[0;1;33m";

// Puts LocalMode back to its value on entry however the page is left.
class LocalModeKeeper {
 public:
  LocalModeKeeper() : saved_(DoorState.LocalMode) {}
  ~LocalModeKeeper() { Restore(); }
  LocalModeKeeper(const LocalModeKeeper&) = delete;
  LocalModeKeeper& operator=(const LocalModeKeeper&) = delete;
  void Restore() { DoorState.LocalMode = saved_; }

 private:
  int16_t saved_;
};

// F10 answers the page while this lives, however the page is left.
class PageRunningScope {
 public:
  PageRunningScope() { SetPageRunning(true); }
  ~PageRunningScope() { SetPageRunning(false); }
  PageRunningScope(const PageRunningScope&) = delete;
  PageRunningScope& operator=(const PageRunningScope&) = delete;
};

// Shown to the sysop only: the caller has no use for "Ctrl F10".
void PrintLocalOnly(LocalModeKeeper& keeper, const std::string& text) {
  DoorState.LocalMode = 1;
  DoorPrint(text);
  keeper.Restore();
}

std::string SysopNotice() {
  if (DoorState.AnsiMode == 1)
    return "\x1b[0;1;37m" + DoorState.SysopName +
           "\x1b[1;33;40m, Press [\x1b[31mCtrl F10\x1b[33m] To Answer Page\r\n";
  return DoorState.SysopName + ", Press [Ctrl F10] To Answer Page\r\n";
}

void Burst() {
  ComFlushOutput();  // the caller sees the page's progress while the tones play
  for (int i = 0; i < kPairsPerBurst; ++i) {
    Sys.speaker->Tone(kLowHz, kToneTicks);
    Sys.speaker->Tone(kHighHz, kToneTicks);
  }
}

}  // namespace

namespace {

// The passes of the page: true when the caller aborted it or the sysop
// answered, false when it ran out.
bool RunPage(LocalModeKeeper& keeper) {
  const ActivityScope paging(kPageActivity);
  const PageRunningScope answering;
  NewLines(1);
  PrintLocalOnly(keeper, SysopNotice());

  AnsiPrint(kGreen);
  PrintLine("\r\n\r\nPage Ends In 30 Seconds.  [CTRL K] To Abort", kNoBell, kNewLine);
  AnsiPrint(kYellow);
  PrintLine("Paging Sysop .", kNoBell, kSameLine);

  for (int pass = 1; pass <= kPasses; ++pass) {
    const KeyCode key = GetKey();
    if (key == kKeyCtrlK) {
      NewLines(2);
      return true;
    }
    if (key == kKeyCtrlF10) {
      NewLines(1);
      SysopChat();
      NewLines(2);
      return true;
    }
    // The caller's dot and bell go out before the wait, the sysop's after.
    if (DoorState.LocalMode == 0) ComSendString(".\x07");
    if (DoorState.PageBell == 1 && pass % 2 == 0)
      Burst();
    else
      Delay(1);
    PrintLocalOnly(keeper, ".");
  }
  return false;
}

}  // namespace

void PageSysop() {
  LocalModeKeeper keeper;
  if (RunPage(keeper)) return;
  // The page has ended: at the pause below F10 is the chat key again, as
  // the legend says, and the monitor no longer shows a page.
  NewLines(2);
  AnsiPrint(kGreen);
  PrintLine(DoorState.SysopName + " is not in at the moment.", kNoBell, kNewLine);
  AnsiPrint(kYellow);
  NewLines(1);
  if (DoorState.ExpertMode == 0) PressAnyKey();
}

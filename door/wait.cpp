// WAIT: the MORE pager that runs after every line end, and the plain
// press-any-key pause.
#include "door/wait.h"

#include <cstdint>
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"

namespace {

const std::string kYellow = "\x1b[0;1;33m";

// The prompts' visible widths are the erasers' counts.
const std::string kMorePromptAnsi =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous\x1b[0m ";
const std::string kMorePromptPlain = "MORE - [Y]es, [N]o, [C]ontinous ";
const std::string kMoreEraserAnsi = "\x1b[32D\x1b[K";
constexpr int16_t kMoreWidth = 32;

const std::string kRedisplayPromptAnsi =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, "
    "[\x1b[31mC\x1b[33m]ontinous, [\x1b[31mR\x1b[33m]edisplay\x1b[0m ";
const std::string kRedisplayPromptPlain = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
const std::string kRedisplayEraserAnsi = "\x1b[45D\x1b[K";
constexpr int16_t kRedisplayWidth = 45;

const std::string kPausePromptAnsi = "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
const std::string kPausePromptPlain = "Press [Any Key] To Continue ";
const std::string kPauseEraserAnsi = "\x1b[28D\x1b[K";
constexpr int16_t kPauseWidth = 28;

// The keys the sysop uses mid-listing, by scan code: F1 to F10, Home, PgUp,
// End, PgDn.  They go through GetKey at once so F5 or a status face does not
// wait for the next prompt.  While a page runs, F10 is its answer and waits
// for the page's own poll.
bool IsSysopScan(uint16_t scan) {
  if (scan == 68) return !PageRunning();
  return (scan >= 59 && scan <= 67) || scan == 71 || scan == 73 || scan == 79 || scan == 81;
}

bool IsMoreAnswer(KeyCode k) {
  if (k == kKeyEnter || k == 'Y' || k == 'N' || k == 'C' || k == ' ') return true;
  return k == 'R' && KitState.MoreMode != kMoreAsk;
}

bool EndsPause(KeyCode k) {
  return (k >= 32 && k <= 126) || k == kKeyCtrlK || k == kKeyCtrlX || k == kKeyEnter;
}

// Polls until a key that `accepts` takes, sleeping between empty polls.
template <typename Accepts>
KeyCode WaitForAnswer(Accepts accepts) {
  for (;;) {
    CheckInactivity();
    KeyCode k = GetKey();
    if (accepts(k)) return k;
    if (k == 0) WaitForKeyOrDue();
  }
}

// While non-stop, one waiting key per page boundary is looked at: Ctrl-K or
// Ctrl-X ends the non-stop run, anything else is dropped.
void TakeNonStopKey() {
  if (ComPeek() == 0) return;
  KeyCode key = 0;
  if (LocalKeyWaiting() != 0) key = LocalReadKey();
  if (DoorState.LocalMode == 0 && ComRxEmpty() == 0) key = ComReadByte();
  if (key == kKeyCtrlK || key == kKeyCtrlX) {
    KitState.MoreNonStop = 0;
    ComDiscardOutput();   // the prompt comes next, not the rest of what was queued
  }
}

// The MORE prompt (or its redisplay form) and what the caller's answer
// sets: stop, non-stop, redisplay, or the next page.
void AskMore() {
  bool redisplay = KitState.MoreMode == kMoreAskRedisplay;
  bool ansi = DoorState.AnsiMode != 0;
  if (redisplay)
    PrintLine(ansi ? kRedisplayPromptAnsi : kRedisplayPromptPlain, kNoBell, kSameLine);
  else
    PrintLine(ansi ? kMorePromptAnsi : kMorePromptPlain, kNoBell, kSameLine);

  BeginCallerWait();   // the inactivity limit counts from the prompt on the caller's screen
  KeyCode answer = WaitForAnswer(IsMoreAnswer);

  if (ansi)
    AnsiPrint(redisplay ? kRedisplayEraserAnsi : kMoreEraserAnsi);
  else
    BackSpaces(redisplay ? kRedisplayWidth : kMoreWidth);
  AnsiPrint(kYellow);

  switch (answer) {
    case 'N':
      NewLines(1);
      KitState.MoreAbort = 1;
      KitState.MoreNonStop = 0;
      break;
    case 'C':
      KitState.MoreNonStop = 1;
      break;
    case 'R':
      KitState.MoreRedisplay = 1;
      break;
    default:
      break;   // Y, Enter, space: the next page
  }
}

}  // namespace

void MoreCheck() {
  ++DoorState.LineCount;
  // In a chat every waiting key is typed text, and the chat loop takes the
  // sysop's keys itself: the line is only counted.  The non-stop step would
  // drop the next character typed.
  if (KitState.ChatActive != 0) {
    if (DoorState.LineCount >= DoorState.PageLength) DoorState.LineCount = 0;
    return;
  }
  uint16_t waiting = LocalKeyWaiting();
  if (waiting != 0 && IsSysopScan(waiting >> 8)) GetKey();
  if (DoorState.LineCount < DoorState.PageLength) return;

  DoorState.LineCount = 0;
  if (DoorState.PageLength == 0) KitState.MoreNonStop = 1;
  if (KitState.MoreNonStop != 0) {
    TakeNonStopKey();
    if (KitState.MoreNonStop != 0) return;
  }
  KitState.LastKeySeconds = ElapsedSeconds();
  if (DoorState.MoreEnabled == 0) return;

  SetCursorShape(kCursorShown);
  if (KitState.MoreMode != kMoreAsk && KitState.MoreMode != kMoreAskRedisplay) {
    PressAnyKey();
    SetCursorShape(kCursorHidden);
    return;
  }
  AskMore();
  SetCursorShape(kCursorHidden);
}

void PressAnyKey() {
  bool ansi = DoorState.AnsiMode != 0;
  PrintLine(ansi ? kPausePromptAnsi : kPausePromptPlain, kNoBell, kSameLine);
  BeginCallerWait();
  WaitForAnswer(EndsPause);
  if (ansi)
    AnsiPrint(kPauseEraserAnsi);
  else
    BackSpaces(kPauseWidth);
  AnsiPrint(kYellow);
}

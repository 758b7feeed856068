// DOORKIT, input half: the one gate for keys from the caller and the sysop,
// the line editor, and the time limits that every poll runs.
#include <cstdint>
#include <optional>
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/dochat.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/drive.h"
#include "door/gettime.h"
#include "door/leave.h"
#include "door/node_report.h"
#include "door/status.h"
#include "door/timcred.h"
#include "platform/services.h"

namespace {

const std::string kRed = "\x1b[0;1;31m";
const std::string kYellow = "\x1b[0;1;33m";
const std::string kWhite = "\x1b[0;1;37m";

constexpr int32_t kSilenceLimitSeconds = 240;
constexpr int16_t kWarnMinutes = 5;
constexpr int16_t kAdjustMinutes = 5;
constexpr int32_t kClockIntervalSeconds = 60;
constexpr uint16_t kClockPosition = 23 * 256 + 74;
// Nothing the door counts is further off than the status clock's minute.
constexpr int32_t kLongestSleepSeconds = 60;
constexpr int kMsPerSecond = 1000;

// RefreshStatusClock's own memory for the whole run.
bool clock_started = false;
int32_t clock_drawn_at = 0;

// A reading `seconds` after `at`, wrapping as the 32-bit readings do.
int32_t Later(int32_t at, int32_t seconds) {
  return static_cast<int32_t>(static_cast<uint32_t>(at) + static_cast<uint32_t>(seconds));
}

// Seconds from now (at least 1) until the first second at which one of the
// wait's rules acts: the silence limit, the minutes left turning (the
// warning, the end, the status row and the monitor's report) or the status
// clock's minute.  Every rule counts whole seconds, so nothing is due between.
int32_t SecondsToNextDue(int32_t now) {
  int32_t due = kLongestSleepSeconds;
  auto at_most = [&due](int32_t seconds) {
    if (seconds > 0 && seconds < due) due = seconds;
  };
  // CheckInactivity acts once more than the limit has passed.
  at_most(SecondsBetween(now, Later(KitState.LastKeySeconds, kSilenceLimitSeconds + 1)));
  if (KitState.StatusClockOn != 0 && clock_started)
    at_most(SecondsBetween(now, Later(clock_drawn_at, kClockIntervalSeconds)));
  // The minutes left are rounded, so they turn at half minutes; asking the
  // formula itself keeps the rounding in one place.
  const auto minutes_at = [](int32_t seconds) {
    return MinutesLeftAt(DoorState.MinutesLeft, DoorState.TimeAdjust, DoorState.StartSeconds,
                         seconds);
  };
  const int16_t minutes = minutes_at(now);
  for (int32_t s = 1; s < due; ++s) {
    if (minutes_at(Later(now, s)) != minutes) {
      due = s;
      break;
    }
  }
  return due;
}

KeyCode UpperCase(KeyCode k) { return (k >= 'a' && k <= 'z') ? static_cast<KeyCode>(k - 32) : k; }

// F5: the sysop's shell.  The time in it is not the caller's, and whatever
// directory the sysop wanders to, the door comes back to its own.
KeyCode DosShell() {
  // One credit period at a time: within a chat, the chat's period already
  // covers the shell, and a period of the shell's own would credit its
  // minutes twice and charge the chat's minutes before it.
  const bool own_period = KitState.ChatActive == 0;
  if (own_period) TimeCredit(kCreditOpen);
  PrintLine(DoorState.Crlf + DoorState.Crlf + DoorState.SysopName +
                " Has Exited To Dos, Please Wait ...",
            kRingBell, kNewLine);
  std::string saved = GetCurrentDir();
  ComFlushOutput();  // the caller reads the notice while the shell runs
  Sys.interpreter->RunShell();
  SetCurrentDir(saved);
  ClearLocalScreen();
  StatusLine(kStatusNormal);
  KitState.LastKeySeconds = ElapsedSeconds();
  if (own_period) TimeCredit(kCreditClose);
  PrintLine(DoorState.Crlf + "I'm Back!", kRingBell, kNewLine);
  // The poller sees Enter, so a half-typed line ends here.
  return kKeyEnter;
}

// The door is on its way out: the farewell's line end must not stop at a
// MORE prompt (with one line a page it would, and wait another four minutes).
void NoMorePrompts() { DoorState.MoreEnabled = 0; }

[[noreturn]] void ThrowOut() {
  DiagnosticLine("the sysop's F8: the caller is sent back to the BBS");
  NoMorePrompts();
  AnsiPrint(kRed);
  PrintLine(DoorState.Crlf + DoorState.Crlf + "Returning You To The BBS", kRingBell, kNewLine);
  Delay(2);
  LeaveDoor();
}

// The sysop's keys that act the same at a prompt and while a send is held:
// F8, the three status lines and the time adjustment.  Returns what GetKey
// hands on for the key, or nothing when the key is not one of them.
std::optional<KeyCode> SysopKey(KeyCode k) {
  switch (k) {
    case kKeyF8:
      ThrowOut();
    case kKeyHome:
      StatusLine(kStatusNormal);
      return kStatusKeyUsed;
    case kKeyEnd:
      StatusLine(kStatusKeyLegend);
      return kStatusKeyUsed;
    case kKeyPgDn:
      StatusLine(kStatusCaller);
      return kStatusKeyUsed;
    case kKeyUp:
      DoorState.TimeAdjust = static_cast<int16_t>(DoorState.TimeAdjust + kAdjustMinutes);
      return KeyCode{0};
    case kKeyDown:
      DoorState.TimeAdjust = static_cast<int16_t>(DoorState.TimeAdjust - kAdjustMinutes);
      return KeyCode{0};
    default:
      return std::nullopt;
  }
}

bool page_running = false;

KeyCode LocalKey() {
  KeyCode k = LocalReadKey();
  switch (k) {
    case kKeyF5:
      return DosShell();
    case kKeyF10:
      if (KitState.ChatActive != 0) return 0;
      if (page_running) return kKeyCtrlF10;
      SysopChat();
      return kKeyEnter;
    case kKeyCtrlF10:
      return kKeyCtrlF10;   // the answer to a page; PageSysop looks for it
    default:
      break;
  }
  if (const std::optional<KeyCode> used = SysopKey(k)) return *used;
  if (KitState.ChatActive == 0) k = UpperCase(k);
  // Other function and cursor keys, and the character 255, are used up.
  return k <= 254 ? k : 0;
}

}  // namespace

void WhileSendHeld() {
  // A watcher that has just come gets the screen; the sysop sees how far
  // the send got.
  RefreshStatusClock();
  Sys.display->Flush();
  Sys.idle->Wait(0);
  while (LocalKeyWaiting() != 0) {
    // The shell, a chat and typed keys are for a caller who reads, so
    // anything but the sysop's keys is dropped: a key left queued would hide
    // an F8 behind it.
    (void)SysopKey(LocalReadKey());
  }
  // Only the end of the time: the five-minute warning would land in the
  // middle of the text being sent, and waits for the next prompt.
  if (KitState.ChatActive == 0 &&
      MinutesLeftAt(DoorState.MinutesLeft, DoorState.TimeAdjust, DoorState.StartSeconds,
                    ElapsedSeconds()) <= 0) {
    CheckTimeLeft();
  }
}

void SetPageRunning(bool running) { page_running = running; }
bool PageRunning() { return page_running; }

void BeginCallerWait() {
  if (DoorState.LocalMode == 0) ComDrainOutput();
  KitState.LastKeySeconds = ElapsedSeconds();
}

void WaitForKeyOrDue() {
  const int64_t now_ms = Sys.clock->MonotonicMs();
  const int32_t seconds = SecondsToNextDue(ElapsedSeconds());
  IdleWaitForInput(seconds * kMsPerSecond - static_cast<int>(now_ms % kMsPerSecond));
}

KeyCode GetKey() {
  RefreshStatusClock();
  CheckTimeLeft();
  if (DoorState.LocalMode == 0) {
    // A waiting modem byte always wins; the local key keeps for the next
    // poll.  A NUL is no key: it is passed over here, at no wait, so that a
    // caller who sends NULs can neither keep the sysop's keys (local and the
    // watchers') behind the line nor make each one cost a sleep.  At most a
    // ringful a call: the receive thread may be filling it meanwhile.
    for (int taken = 0; taken < ComStateRecord::kRingSize && ComRxEmpty() == 0; ++taken) {
      const KeyCode c = ComReadByte();
      if (c <= 0) continue;
      if (KitState.ChatActive != 0) return c;
      return UpperCase(c);
    }
  }
  if (LocalKeyWaiting() == 0) return 0;
  return LocalKey();
}

void InputLine(std::string& field) {
  AnsiPrint(kWhite);
  size_t length = field.size();
  size_t position = 0;
  for (;;) {
    BeginCallerWait();
    KeyCode k = GetKey();
    while (k == 0) {
      CheckInactivity();
      WaitForKeyOrDue();
      k = GetKey();
    }
    if (k == kStatusKeyUsed) {
      AnsiPrint(kWhite);   // the status keys may have left another colour
      continue;
    }
    if (k == kKeyEnter) break;
    // DEL is what many terminals send for their Backspace key.
    if (k == kKeyBackspace || k == kKeyDel) {
      if (position > 0) {
        BackSpaces(1);
        --position;
        field[position] = ' ';
      }
      continue;
    }
    if (position < length && k >= 32 && k <= 126) {
      char c = static_cast<char>(UpperCase(k));
      field[position] = c;
      DoorEcho(std::string(1, c));
      ++position;
    }
    // Anything else (a full field, ESC, control keys, 128 and up) is ignored
    // without a sound.
  }
  field = TrimField(field);
  NewLines(1);
}

std::string TrimField(const std::string& text) {
  std::string copy = text;
  if (!copy.empty() && copy.back() == '\0') copy.back() = ' ';
  size_t end = copy.find_last_not_of(' ');
  copy.erase(end == std::string::npos ? 0 : end + 1);
  return copy;
}

void CheckInactivity() {
  DoorState.NowSeconds = ElapsedSeconds();
  if (SecondsBetween(KitState.LastKeySeconds, DoorState.NowSeconds) > kSilenceLimitSeconds) {
    DiagnosticLine("inactivity: no key for " + std::to_string(kSilenceLimitSeconds) + " seconds");
    NoMorePrompts();
    AnsiPrint(kRed);
    PrintLine(DoorState.Crlf + DoorState.Crlf + "No Response In 4 Minutes!", kRingBell, kNewLine);
    AnsiPrint(kYellow);
    Delay(2);
    LeaveDoor();
  }
  CheckTimeLeft();
}

void CheckTimeLeft() {
  // Chat time is never cut short.
  if (KitState.ChatActive != 0) return;
  // The sysop at the console needs no warning; the end still applies.
  if (DoorState.LocalMode != 1 && KitState.TimeWarning == kWarningNotArmed) {
    KitState.TimeWarning = kWarningArmed;
  }
  DoorState.NowSeconds = ElapsedSeconds();
  DoorState.MinutesNow = MinutesLeftAt(DoorState.MinutesLeft, DoorState.TimeAdjust,
                                       DoorState.StartSeconds, DoorState.NowSeconds);
  ReportMinutesLeft();
  if (DoorState.MinutesNow <= 0) {
    DiagnosticLine("time used up");
    AnsiPrint(kRed);
    DoorPrint(KitState.ExpiredMessage);
    AnsiPrint(kYellow);
    LeaveDoor();
  }
  if (DoorState.MinutesNow <= kWarnMinutes && KitState.TimeWarning == kWarningArmed) {
    KitState.TimeWarning = kWarningGiven;   // once per run, whatever time is added later
    DoorPrint(KitState.WarnMessage);
  }
}

void RefreshStatusClock() {
  int32_t now = ElapsedSeconds();
  if (!clock_started) {
    clock_drawn_at = ElapsedSeconds();
    clock_started = true;
    return;
  }
  if (KitState.StatusClockOn == 0) return;
  // Once a minute from the last drawing, not at the turn of each minute.
  if (SecondsBetween(clock_drawn_at, now) < kClockIntervalSeconds) return;
  clock_drawn_at = ElapsedSeconds();
  KitState.ClockText = TimeText().substr(0, 5);
  uint16_t cursor = GetCursor();
  SetCursor(kClockPosition);
  WriteAtCursor(KitState.ClockText);
  SetCursor(cursor);
}

void ResetStatusClock() {
  clock_started = false;
  clock_drawn_at = 0;
}

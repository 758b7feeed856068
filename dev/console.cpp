// The local console: the output window over the screen model, the cursor
// operations of the video BIOS, and the keyboard in KeyCode form.
#include "dev/console.h"

#include "dev/console_internal.h"
#include "dev/serial.h"
#include "dev/termination.h"
#include "platform/pc/ansi_interpreter.h"
#include "platform/services.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr int kWindowBottom = 22;
constexpr int kScreenBottom = TextScreen::kRows - 1;
constexpr uint8_t kBlank = 7;

// Until start-up binds LocalMode, nothing may reach the modem.
int16_t unbound_flag = 1;
int16_t* local_only = &unbound_flag;

// The second of the monotonic clock in which the idle wait last tested the
// carrier; -1 never.
int64_t last_carrier_check = -1;
// A wait ended within the second of the last carrier test, so the test is
// still to come: a hang-up that woke it must not wait for the next deadline.
bool carrier_test_owed = false;

// After a typed key's echo the sysop's screen is drawn once the caller's
// side has been quiet this long after the last change, or, while keys keep
// coming, this long after the first echo left undrawn (see DrawNow).
constexpr int kQuietMs = 2;
constexpr int kUndrawnAtMostMs = 10;
// Whether the changes the sysop's terminal has not been drawn with end in
// an echo, when the last echo came and when the first echo left undrawn
// came (the monotonic clock; -1: none).  Any other change ends the echo's
// wait for a quiet line: what follows an echo without a wait (a prompt, a
// listing) is drawn as any output is, and a listing's lines, changing the
// screen at every line, pay no clock reading for it.
bool echo_undrawn = false;
int64_t changed_at = -1;
int64_t undrawn_since = -1;

// The longest sleep when nothing is due sooner: a bound, never a tick.
constexpr int kLongestWaitMs = 60000;
constexpr int kMsPerSecond = 1000;

// The idle wait's limit in real milliseconds: what the door waits for is
// counted on its clock, which a test may run faster; the keyboard's lone
// ESC is not.
int WaitLimitMs(int max_ms) {
  int limit = max_ms < 0 || max_ms > kLongestWaitMs ? kLongestWaitMs : max_ms;
  if (ComState.Installed != 0 && (carrier_test_owed || !Sys.serial->CarrierLossWakes())) {
    const int to_next_second =
        kMsPerSecond - static_cast<int>(Sys.clock->MonotonicMs() % kMsPerSecond);
    if (to_next_second < limit) limit = to_next_second;
  }
  limit = Sys.clock->RealMs(limit);
  const int key_due = Sys.keyboard != nullptr ? Sys.keyboard->KeyDueInMs() : -1;
  if (key_due >= 0 && key_due < limit) limit = key_due;
  return limit;
}

void TellDisplay() {
  if (Sys.display != nullptr) Sys.display->ScreenChanged();
}

void Changed() {
  echo_undrawn = false;
  TellDisplay();
}

void EchoChanged() {
  echo_undrawn = true;
  if (Sys.clock != nullptr) {
    changed_at = Sys.clock->MonotonicMs();
    if (undrawn_since < 0) undrawn_since = changed_at;
  }
  TellDisplay();
}

// Whether the wait draws the sysop's screen before it sleeps, or first
// sleeps until the quiet spell after the last change is over (*limit cut
// to it).  A typed key's echo has just gone to the caller: drawing now
// would keep this thread on its core while the caller's side, often woken
// on the same core by the echo, waits behind it.  Keys that keep coming
// are echoed first, and the screen is drawn at most kUndrawnAtMostMs late.
// Other changes (a prompt, the status clock) are drawn at once.
bool DrawNow(int* limit) {
  if (!echo_undrawn || changed_at < 0 || undrawn_since < 0) return true;
  const int64_t now = Sys.clock->MonotonicMs();
  const int64_t quiet_left = changed_at + kQuietMs - now;
  if (quiet_left <= 0 || now - undrawn_since >= kUndrawnAtMostMs || quiet_left >= *limit)
    return true;
  *limit = static_cast<int>(quiet_left);
  return false;
}

// The window scrolls by itself: the cursor never rests in the status rows.
void KeepCursorInWindow() {
  if (Screen.row < kWindowBottom + 1) return;
  ScrollRowsUp(Screen, 0, kWindowBottom, 1, kBlank);
  Screen.row = kWindowBottom;
  Screen.col = 0;
}

// Writes the model only; the display is told by the caller.
void PrintInWindow(const char* bytes, size_t count) {
  if (count == 0) return;
  Screen.erase_bottom = kWindowBottom;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count;) {
    KeepCursorInWindow();
    // A run of plain text cannot leave its row, so one row test serves it.
    const size_t run = ConsoleWritePlainRun(Screen, in + i, count - i);
    if (run > 0) {
      i += run;
      continue;
    }
    ConsoleWriteByte(Screen, in[i], Sys.display);
    ++i;
  }
  Screen.erase_bottom = TextScreen::kRows - 1;
  KeepCursorInWindow();
}

void BlankBand(int bottom) {
  ScrollRowsUp(Screen, 0, bottom, 0, kBlank);
  Screen.row = 0;
  Screen.col = 0;
  Changed();
}

}  // namespace

void DoorPrint(const std::string& text) {
  PrintInWindow(text.data(), text.size());
  // The local copy is whole before the first byte goes to the caller, but
  // the sysop's terminal hears of it only after the send: a typed key's echo
  // must not wait while the display copies the screen.
  if (*local_only == 0) ComSendString(text);
  if (!text.empty()) Changed();
}

void DoorEcho(const std::string& text) {
  PrintInWindow(text.data(), text.size());
  if (*local_only == 0) {
    ComSendString(text);
    ComFlushOutput();
  }
  if (!text.empty()) EchoChanged();
}

void BindLocalOnlyFlag(int16_t* flag) { local_only = flag != nullptr ? flag : &unbound_flag; }

void ClearWindow() { BlankBand(kWindowBottom); }

void ClearLocalScreen() { BlankBand(kScreenBottom); }

uint16_t GetCursor() { return static_cast<uint16_t>(Screen.row << 8 | Screen.col); }

// The BIOS takes any position; the model keeps its cursor on the screen.
void SetCursor(uint16_t position) {
  const int row = position >> 8;
  const int col = position & 0xFF;
  Screen.row = row <= kScreenBottom ? row : kScreenBottom;
  Screen.col = col < TextScreen::kCols ? col : TextScreen::kCols - 1;
  Changed();
}

void SetCursorShape(int16_t flag) {
  if ((flag & 0xFF) == 0) Screen.cursor_type = 0x2000;
  else Screen.cursor_type = Screen.video_mode == 7 ? 0x0C0D : 0x0607;
  Changed();
}

void WriteAtCursor(const std::string& text) {
  int col = Screen.col;
  for (char byte : text) {
    if (col >= TextScreen::kCols) break;  // nothing wraps: callers keep within the row
    Screen.cell[Screen.row][col].ch = static_cast<uint8_t>(byte);
    if (col + 1 < TextScreen::kCols) ++col;
    else col = TextScreen::kCols;
  }
  Screen.col = col < TextScreen::kCols ? col : TextScreen::kCols - 1;
  Changed();
}

int16_t KeyCodeOfWord(uint16_t word) {
  const int ch = word & 0xFF;
  return static_cast<int16_t>(ch != 0 ? ch : 256 + (word >> 8));
}

int16_t LocalReadKey() { return KeyCodeOfWord(Sys.keyboard->ReadKey()); }

uint16_t LocalKeyWaiting() { return Sys.keyboard->KeyWaiting(); }

void LocalPrint(const char* bytes, size_t count) {
  PrintInWindow(bytes, count);
  if (count > 0) Changed();
}

void SetTextAttribute(uint8_t attribute) { Screen.attr = attribute; }

void IdleWaitForInput(int max_ms) {
  ComFlushOutput();
  int limit = WaitLimitMs(max_ms);
  if (DrawNow(&limit)) {
    Sys.display->Flush();
    undrawn_since = -1;
    echo_undrawn = false;
  }
  Sys.idle->Wait(limit);
  // SIGTERM or SIGHUP woke the wait: the door ends here.
  CheckTermination();
  // A caller who hung up is noticed while the door waits, within a second.
  if (ComState.Installed == 0) return;
  const int64_t now = Sys.clock->MonotonicMs() / kMsPerSecond;
  carrier_test_owed = now == last_carrier_check;
  if (carrier_test_owed) return;
  last_carrier_check = now;
  ComCheckCarrier();
}

void ResetIdleCarrierCheck() {
  last_carrier_check = -1;
  carrier_test_owed = false;
  changed_at = -1;
  undrawn_since = -1;
  echo_undrawn = false;
}

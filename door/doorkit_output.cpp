// DOORKIT, output half: the vocabulary every screen of the door is written
// in, on top of DoorPrint and the serial driver.
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/wait.h"

namespace {

// The same two bytes as DoorState.Crlf; a literal, so a line end is a line
// end even for a caller that prints before InitDoor has built the texts.
const std::string kCrLf = "\r\n";
const std::string kClearSequence = "\x1b[2J";
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kBell = 7;

}  // namespace

void AnsiPrint(const std::string& text) {
  if (DoorState.AnsiMode != 0) DoorPrint(text);
}

void BackSpaces(int16_t count) {
  if (count <= 0) return;
  std::string erase;
  erase.reserve(static_cast<size_t>(count) * 3);
  for (int16_t i = 0; i < count; ++i) erase += "\b \b";
  // One call, so the modem gets it as one send.  The erasure answers a key
  // (a backspace, the caller's answer to a prompt) as an echo does, and
  // goes as one.
  DoorEcho(erase);
}

void ClearScreen() {
  ClearWindow();
  if (DoorState.LocalMode != 0) return;
  if (DoorState.AnsiMode != 0)
    ComSendString(KitState.ClearSequence.empty() ? kClearSequence : KitState.ClearSequence);
  else
    ComSendByte(kFormFeed);
}

void NewLines(int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    DoorPrint(kCrLf);
    MoreCheck();
  }
}

void PrintLine(const std::string& text, int16_t bell, int16_t newline) {
  DoorPrint(text);
  if (newline == kNewLine) NewLines(1);
  // The bell wakes the caller only; the sysop's speaker stays quiet.
  if (bell == kRingBell && DoorState.LocalMode == 0) ComSendByte(kBell);
}

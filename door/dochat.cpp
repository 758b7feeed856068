// DOCHAT: the sysop and the caller type to each other.  Every character
// either side types goes through ChatChar, so both screens show the same
// lines, wrapped at the same column.
#include "door/dochat.h"

#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"
#include "door/node_report.h"
#include "door/timcred.h"
#include "door/wait.h"
#include "door/wrapword.h"

namespace {

constexpr int16_t kChatWrapColumn = 76;
constexpr int16_t kSpace = 32;
constexpr int16_t kDelete = 127;

const char kGreetingColour[] = "\x1b[0;1;36m";
const char kSysopColour[] = "\x1b[0;1;32m";
const char kCallerColour[] = "\x1b[0;1;37m";
const char kNormalColour[] = "\x1b[0;1;33m";

bool EndsChat(int16_t key) { return key == kKeyEsc || key == kKeyCtrlX; }

// Printable characters (DEL among them, as a backspace), Backspace, Enter.
bool Accepted(int16_t key) {
  return (key >= kSpace && key <= 255) || key == kKeyBackspace || key == kKeyEnter;
}

bool IsErase(int16_t c) { return c == kKeyBackspace || c == kDelete; }

// The sysop's keys, as long as any wait.  Returns the key that ends the chat,
// or 0.  GetKey hands over a waiting modem byte first, so the caller's bytes
// that come in meanwhile are shown in the sysop's colour.
int16_t TakeSysopKeys() {
  AnsiPrint(kSysopColour);
  while (LocalKeyWaiting() != 0) {
    int16_t key = GetKey();
    if (EndsChat(key)) return key;   // the keys behind it stay queued
    if (Accepted(key)) ChatChar(key);
  }
  return 0;
}

// Every byte the caller has sent so far.  An ESC counts only as the last
// byte of the batch: in the middle it is the start of a cursor-key sequence.
int16_t TakeCallerBytes() {
  AnsiPrint(kCallerColour);
  int16_t last = 0;
  while (ComRxEmpty() == 0) {
    last = ComReadByte();
    if (Accepted(last)) ChatChar(last);
  }
  return last;
}

}  // namespace

void SysopChat() {
  const ActivityScope chatting(kChatActivity);
  const int16_t more_enabled = DoorState.MoreEnabled;
  BlankWordBuffer();
  KitState.ChatActive = 1;
  KitState.WrapColumn = kChatWrapColumn;
  KitState.ChatColumn = 0;
  KitState.WordPos = 0;
  DoorState.MoreEnabled = 0;   // the pager counts lines but never stops the chat

  TimeCredit(kCreditOpen);
  AnsiPrint(kGreetingColour);
  PrintLine("\r\n\r\nHi, This is " + DoorState.SysopName + "\r\n", kRingBell, kNewLine);

  int16_t last = 0;
  while (!EndsChat(last)) {
    bool typed = false;
    if (LocalKeyWaiting() != 0) {
      typed = true;
      last = TakeSysopKeys();
      if (EndsChat(last)) break;   // the sysop's ESC ends the chat at once
    }
    if (DoorState.LocalMode == 0 && ComRxEmpty() == 0) {
      typed = true;
      last = TakeCallerBytes();
    }
    // Nobody typed: sleep until a key or a byte comes rather than spin.
    if (!typed) WaitForKeyOrDue();
  }

  KitState.ChatActive = 0;
  KitState.LastKeySeconds = ElapsedSeconds();   // the silence counts from here
  TimeCredit(kCreditClose);
  AnsiPrint(kNormalColour);
  DoorState.MoreEnabled = more_enabled;
  KitState.WordBuffer.clear();
}

void ChatChar(int16_t& c) {
  if (KitState.WrapColumn != 0) {
    if (c == kSpace) {
      BlankWordBuffer();
      KitState.WordPos = 1;   // a new word begins
      if (KitState.ChatColumn >= KitState.WrapColumn) {
        // A space at the limit ends the line; there is no word to move.
        KitState.WordPos = 0;
        c = kKeyEnter;
        KitState.ChatColumn = 0;
      }
    }
    if (c != kSpace && !IsErase(c) && KitState.WordPos != 0) {
      StoreWordChar(KitState.WordPos, static_cast<uint8_t>(c));
      ++KitState.WordPos;
    }
  }

  if (IsErase(c)) {
    if (KitState.ChatActive == 1 && KitState.ChatColumn > 0) {
      BackSpaces(1);
      --KitState.ChatColumn;
      if (KitState.WordPos > 0) --KitState.WordPos;
    }
    return;
  }

  if (KitState.WrapColumn != 0 && KitState.ChatColumn >= KitState.WrapColumn) {
    if (KitState.WordPos == 0) {
      StoreWordChar(1, static_cast<uint8_t>(c));
      KitState.WordPos = 2;
    }
    WrapWord();   // shows the character with the moved word
  } else {
    DoorPrint(std::string(1, static_cast<char>(c)));
  }
  ++KitState.ChatColumn;

  if (c == kKeyEnter) {
    DoorPrint("\n");
    KitState.ChatColumn = 0;
    KitState.WordPos = 0;
    // A fresh buffer at every line end, so a later wrap on a line without a
    // space never shows what is left of the last line's word.
    BlankWordBuffer();
    MoreCheck();
  }
}

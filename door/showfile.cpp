// SHOWFILE: a text file shown to the caller and on the sysop's screen, line
// by line under the MORE pager, read in 1024-byte records so that a file of
// any length needs one small buffer.
#include "door/showfile.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/access.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/status.h"
#include "door/wait.h"
#include "platform/dos/dos_files.h"

namespace {

constexpr size_t kRecordSize = DosRecordFile::kRecordSize;
const std::string kYellow = "\x1b[0;1;33m";
const std::string kClearCode = "\x1b[2J";
constexpr char kNoPrompts = '{';
constexpr char kPausePages = '@';
constexpr uint8_t kLineFeed = 10;

// One display's working values.  Record counts are held wide: a listing past
// 32 MB would overflow a 16-bit count and show nothing or loop.
struct Listing {
  DosRecordFile file;
  long record_count = 0;
  size_t last_length = 0;
  uint8_t buffer[kRecordSize] = {};
  std::string piece;   // reused, so a long file costs no allocation per line
  bool first_piece_seen = false;
  int16_t saved_local_mode = 0;
};

std::string ChoosePath(const std::string& name) {
  if (DoorState.AnsiMode == 1 && FileMissing(name + "G") == 0) return name + "G";
  return name;
}

// The file's first piece: its first byte may switch the pager, and a clear
// code in it clears the sysop's window instead of showing there as text.
size_t LookAtFirstPiece(std::string& piece) {
  size_t at = piece.find(kClearCode);
  size_t clear_at = at == std::string::npos ? 0 : at + 1;
  if (piece[0] == kNoPrompts) {
    piece[0] = '\0';
    DoorState.MoreEnabled = 0;
  } else if (piece[0] == kPausePages) {
    piece[0] = '\0';
    KitState.MoreMode = kMorePause;
  } else {
    KitState.MoreMode = kMoreAskRedisplay;
  }
  return clear_at;
}

// The caller's Ctrl-K or Ctrl-X stops the file.  Only one key is taken per
// piece; while non-stop, any other key is simply dropped.
bool CallerStopped() {
  if (ComPeek() == 0) return false;
  KeyCode key = 0;
  if (LocalKeyWaiting() != 0) {
    key = LocalReadKey();
    if (KitState.MoreNonStop == 1 && key != kKeyCtrlK && key != kKeyCtrlX) return false;
  }
  if (DoorState.LocalMode == 0 && ComRxEmpty() == 0) {
    key = ComReadByte();
    if (KitState.MoreNonStop == 1 && key != kKeyCtrlK && key != kKeyCtrlX) return false;
  }
  return key == kKeyCtrlK || key == kKeyCtrlX;
}

// Sends one piece to both screens and runs the pager after a whole line.
void ShowPiece(Listing& d, std::string& piece) {
  size_t clear_at = 0;
  if (!d.first_piece_seen) {
    d.first_piece_seen = true;
    clear_at = LookAtFirstPiece(piece);
  }
  if (DoorState.LocalMode == 0) ComSendString(piece);
  if (clear_at != 0) {
    // The caller's screen was cleared by the code itself; the sysop's window
    // is cleared here and keeps the status rows.
    std::memset(&piece[clear_at - 1], 0, kClearCode.size());
    ClearWindow();
  }
  DoorState.LocalMode = 1;
  DoorPrint(piece);
  DoorState.LocalMode = d.saved_local_mode;
  if (static_cast<uint8_t>(piece.back()) == kLineFeed) MoreCheck();
}

enum class After { kNextPiece, kRedisplay, kStopped };

// Shows record r (1-based) piece by piece.
After ShowRecord(Listing& d, long r) {
  size_t valid = r == d.record_count ? d.last_length : kRecordSize;
  size_t got = d.file.ReadRecord(r - 1, d.buffer);
  // A shared file may have shrunk since its length was taken: never show
  // what the buffer held before.
  if (got < valid) valid = got;
  size_t position = 0;
  while (position < valid && KitState.MoreAbort == 0) {
    const void* lf = std::memchr(d.buffer + position, kLineFeed, valid - position);
    size_t end = lf == nullptr ? valid : static_cast<size_t>(static_cast<const uint8_t*>(lf) - d.buffer) + 1;
    d.piece.assign(reinterpret_cast<const char*>(d.buffer + position), end - position);
    position = end;
    ShowPiece(d, d.piece);
    if (KitState.MoreRedisplay != 0) {
      KitState.MoreRedisplay = 0;
      return After::kRedisplay;
    }
    if (KitState.MoreMode != kMorePause && CallerStopped()) {
      ComDiscardOutput();   // the caller stopped it: the rest must not keep arriving
      DoorState.LineCount = 0;
      NewLines(1);
      return After::kStopped;
    }
  }
  return After::kNextPiece;
}

void ShowRecords(Listing& d) {
  for (long r = 1; r <= d.record_count; ++r) {
    if (KitState.MoreAbort != 0) return;
    switch (ShowRecord(d, r)) {
      case After::kRedisplay:
        r = 0;   // from record 1 again; the first-piece step stays done
        break;
      case After::kStopped:
        return;
      case After::kNextPiece:
        break;
    }
  }
}

}  // namespace

void ShowFile(const std::string& name) {
  Listing d;
  d.saved_local_mode = DoorState.LocalMode;
  std::string path = ChoosePath(name);
  if (FileMissing(path) != 0) return;

  NewLines(1);
  RefreshStatusClock();
  // Other nodes' programs may be writing the file while this node reads it.
  d.file.Open(path, DoorState.NodeNumber != 0);
  long size = d.file.Size();
  long remainder = size % static_cast<long>(kRecordSize);
  d.record_count = size / static_cast<long>(kRecordSize) + (remainder != 0 ? 1 : 0);
  d.last_length = remainder != 0 ? static_cast<size_t>(remainder) : kRecordSize;

  AnsiPrint(kYellow);
  KitState.MoreAbort = 0;
  DoorState.MoreEnabled = 1;
  KitState.MoreNonStop = 0;
  DoorState.LineCount = 0;
  SetCursorShape(kCursorHidden);

  ShowRecords(d);

  d.file.Close();
  DoorState.MoreEnabled = 0;
  KitState.MoreAbort = 0;
  StatusLine(kStatusNormal);
  SetCursorShape(kCursorShown);
  KitState.MoreMode = kMoreAsk;
  KitState.MoreRedisplay = 0;
  NewLines(1);
}

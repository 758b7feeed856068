// The console's escape-sequence parser is a transition table over classes of
// bytes, after the DEC terminal parser diagram; each recognised sequence has
// its own small handler.  Sequences the console does not know are read to
// their final byte and dropped, so none of their bytes shows up as text.
#include "platform/pc/ansi_interpreter.h"

#include <algorithm>

#include "platform/services.h"

namespace {

enum State : uint8_t { kGround, kEscape, kEscapeIntermediate, kCsiEntry, kCsiParam,
                       kCsiIntermediate, kCsiIgnore, kStateCount };

enum ByteClass : uint8_t {
  kControl,       // 00-1A, 1C-1F
  kEsc,           // 1B
  kIntermediate,  // 20-2F
  kDigit,         // 30-39
  kColon,         // 3A (sub-parameters: not understood)
  kSemicolon,     // 3B
  kPrivate,       // 3C-3F  < = > ?
  kFinal,         // 40-7E except [
  kBracket,       // 5B [
  kDelete,        // 7F
  kHigh,          // 80-FF
  kClassCount
};

enum Action : uint8_t {
  kNone,       // nothing (the byte only moves the state)
  kPrint,      // show the glyph
  kExecute,    // a control byte: CR, LF, BS, BEL act, others show their glyph
  kBegin,      // a CSI starts: forget the old parameters
  kCollect,    // an intermediate byte: the console has no such sequence
  kParam,      // a digit of the current parameter
  kSeparate,   // ; starts the next parameter
  kMark,       // a private marker: the console has no such sequence
  kDispatch,   // the final byte of a CSI
  kAbort,      // a byte that cannot be in a sequence: drop the sequence, show it
};

struct Transition {
  Action action;
  State next;
};

constexpr ByteClass ClassOf(uint8_t b) {
  if (b == 0x1B) return kEsc;
  if (b < 0x20) return kControl;
  if (b < 0x30) return kIntermediate;
  if (b < 0x3A) return kDigit;
  if (b == 0x3A) return kColon;
  if (b == 0x3B) return kSemicolon;
  if (b < 0x40) return kPrivate;
  if (b == 0x5B) return kBracket;
  if (b < 0x7F) return kFinal;
  if (b == 0x7F) return kDelete;
  return kHigh;
}

// Control bytes inside a sequence act at once and the sequence goes on, as on
// a DEC terminal; ESC anywhere starts a new sequence.
constexpr Transition kTable[kStateCount][kClassCount] = {
    // control            esc                 intermediate               digit
    // colon              semicolon           private                    final
    // [                  delete              high
    {/* ground */
     {kExecute, kGround}, {kNone, kEscape}, {kPrint, kGround}, {kPrint, kGround},
     {kPrint, kGround}, {kPrint, kGround}, {kPrint, kGround}, {kPrint, kGround},
     {kPrint, kGround}, {kPrint, kGround}, {kPrint, kGround}},
    {/* escape: ESC and a final byte is a sequence the console does not have */
     {kExecute, kEscape}, {kNone, kEscape}, {kNone, kEscapeIntermediate}, {kNone, kGround},
     {kNone, kGround}, {kNone, kGround}, {kNone, kGround}, {kNone, kGround},
     {kBegin, kCsiEntry}, {kNone, kEscape}, {kAbort, kGround}},
    {/* escape intermediate */
     {kExecute, kEscapeIntermediate}, {kNone, kEscape}, {kNone, kEscapeIntermediate},
     {kNone, kGround}, {kNone, kGround}, {kNone, kGround}, {kNone, kGround}, {kNone, kGround},
     {kNone, kGround}, {kNone, kEscapeIntermediate}, {kAbort, kGround}},
    {/* CSI entry */
     {kExecute, kCsiEntry}, {kNone, kEscape}, {kCollect, kCsiIntermediate}, {kParam, kCsiParam},
     {kNone, kCsiIgnore}, {kSeparate, kCsiParam}, {kMark, kCsiParam}, {kDispatch, kGround},
     {kDispatch, kGround}, {kNone, kCsiEntry}, {kAbort, kGround}},
    {/* CSI parameters */
     {kExecute, kCsiParam}, {kNone, kEscape}, {kCollect, kCsiIntermediate}, {kParam, kCsiParam},
     {kNone, kCsiIgnore}, {kSeparate, kCsiParam}, {kNone, kCsiIgnore}, {kDispatch, kGround},
     {kDispatch, kGround}, {kNone, kCsiParam}, {kAbort, kGround}},
    {/* CSI intermediate */
     {kExecute, kCsiIntermediate}, {kNone, kEscape}, {kCollect, kCsiIntermediate},
     {kNone, kCsiIgnore}, {kNone, kCsiIgnore}, {kNone, kCsiIgnore}, {kNone, kCsiIgnore},
     {kDispatch, kGround}, {kDispatch, kGround}, {kNone, kCsiIntermediate}, {kAbort, kGround}},
    {/* CSI ignore: read to the final byte */
     {kExecute, kCsiIgnore}, {kNone, kEscape}, {kNone, kCsiIgnore}, {kNone, kCsiIgnore},
     {kNone, kCsiIgnore}, {kNone, kCsiIgnore}, {kNone, kCsiIgnore}, {kNone, kGround},
     {kNone, kGround}, {kNone, kCsiIgnore}, {kAbort, kGround}},
};

constexpr int kLastRow = TextScreen::kRows - 1;
constexpr int kLastCol = TextScreen::kCols - 1;
constexpr uint8_t kBlankAttribute = 7;

// ---- cursor and text ------------------------------------------------------

void LineFeed(TextScreen& s) {
  if (s.row < kLastRow) {
    ++s.row;
  } else {
    ScrollRowsUp(s, 0, kLastRow, 1, kBlankAttribute);
    s.row = kLastRow;
  }
}

void PutGlyph(TextScreen& s, uint8_t byte) {
  s.cell[s.row][s.col] = Cell{byte, s.attr};
  if (s.col < kLastCol) {
    ++s.col;
  } else {
    s.col = 0;
    LineFeed(s);
  }
}

void ExecuteControl(TextScreen& s, uint8_t byte, Display* bell) {
  switch (byte) {
    case 7:
      if (bell != nullptr) bell->Bell();
      break;
    case 8:
      if (s.col > 0) --s.col;
      break;
    case 10:
      LineFeed(s);
      break;
    case 13:
      s.col = 0;
      break;
    default:
      PutGlyph(s, byte);
      break;
  }
}

// ---- CSI handlers ------------------------------------------------------------

// The n-th parameter, or `fallback` when it is missing or 0.
int Param(const ConsoleEscape& e, int n, int fallback) {
  if (n >= e.count || n >= ConsoleEscape::kMaxParams || e.param[n] == 0) return fallback;
  return e.param[n];
}

void CursorUp(TextScreen& s) { s.row = std::max(0, s.row - Param(s.escape, 0, 1)); }        // CUU
void CursorDown(TextScreen& s) { s.row = std::min(kLastRow, s.row + Param(s.escape, 0, 1)); }  // CUD
void CursorForward(TextScreen& s) { s.col = std::min(kLastCol, s.col + Param(s.escape, 0, 1)); }  // CUF
void CursorBack(TextScreen& s) { s.col = std::max(0, s.col - Param(s.escape, 0, 1)); }      // CUB

// CUP and HVP: 1-based row;column, clamped to the screen.
void CursorPosition(TextScreen& s) {
  s.row = std::clamp(Param(s.escape, 0, 1) - 1, 0, kLastRow);
  s.col = std::clamp(Param(s.escape, 1, 1) - 1, 0, kLastCol);
}

// ED: 0 cursor to end, 1 start to cursor, 2 the whole screen and the cursor home.
void EraseDisplay(TextScreen& s) {
  const int mode = Param(s.escape, 0, 0);
  const int bottom = std::clamp(s.erase_bottom, 0, kLastRow);
  if (mode == 0) {
    if (s.row <= bottom) BlankCells(s, s.row, s.col, kLastCol, s.attr);
    for (int r = s.row + 1; r <= bottom; ++r) BlankCells(s, r, 0, kLastCol, s.attr);
  } else if (mode == 1) {
    for (int r = 0; r < s.row && r <= bottom; ++r) BlankCells(s, r, 0, kLastCol, s.attr);
    if (s.row <= bottom) BlankCells(s, s.row, 0, s.col, s.attr);
  } else if (mode == 2) {
    for (int r = 0; r <= bottom; ++r) BlankCells(s, r, 0, kLastCol, s.attr);
    s.row = 0;
    s.col = 0;
  }
}

// EL: 0 cursor to end of line, 1 start of line to cursor, 2 the whole line.
void EraseLine(TextScreen& s) {
  const int mode = Param(s.escape, 0, 0);
  if (mode == 0) BlankCells(s, s.row, s.col, kLastCol, s.attr);
  if (mode == 1) BlankCells(s, s.row, 0, s.col, s.attr);
  if (mode == 2) BlankCells(s, s.row, 0, kLastCol, s.attr);
}

// ANSI colour numbers run red-green-blue from bit 0, the PC's from bit 2.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void SetGraphicRendition(TextScreen& s) {  // SGR
  const int count = std::clamp<int>(s.escape.count, 1, ConsoleEscape::kMaxParams);
  for (int i = 0; i < count; ++i) {
    const int p = i < s.escape.count ? s.escape.param[i] : 0;
    uint8_t& a = s.attr;
    if (p == 0) a = 7;
    else if (p == 1) a |= 0x08;                        // bold: the bright foreground
    else if (p == 5) a |= 0x80;                        // blink
    else if (p == 7) a = static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
    else if (p == 8) a = static_cast<uint8_t>((a & 0xF0) | ((a >> 4) & 0x07));  // concealed
    else if (p == 22) a &= ~0x08;
    else if (p == 25) a &= ~0x80;
    else if (p >= 30 && p <= 37) a = static_cast<uint8_t>((a & 0xF8) | kPcColour[p - 30]);
    else if (p == 39) a = static_cast<uint8_t>((a & 0xF8) | 7);
    else if (p >= 40 && p <= 47) a = static_cast<uint8_t>((a & 0x8F) | (kPcColour[p - 40] << 4));
    else if (p == 49) a &= 0x8F;
    // Anything else (underline, fonts, 256 colours) the PC console cannot show.
  }
}

void SaveCursor(TextScreen& s) {  // SCP
  s.escape.saved_row = static_cast<uint8_t>(s.row);
  s.escape.saved_col = static_cast<uint8_t>(s.col);
}

void RestoreCursor(TextScreen& s) {  // RCP
  s.row = std::min<int>(s.escape.saved_row, kLastRow);
  s.col = std::min<int>(s.escape.saved_col, kLastCol);
}

struct CsiHandler {
  uint8_t final_byte;
  void (*handle)(TextScreen&);
};

constexpr CsiHandler kCsiHandlers[] = {
    {'A', CursorUp},        {'B', CursorDown},   {'C', CursorForward},
    {'D', CursorBack},      {'H', CursorPosition}, {'f', CursorPosition},
    {'J', EraseDisplay},    {'K', EraseLine},    {'m', SetGraphicRendition},
    {'s', SaveCursor},      {'u', RestoreCursor},
};

void DispatchCsi(TextScreen& s, uint8_t final_byte) {
  if (s.escape.ignore) return;
  for (const CsiHandler& h : kCsiHandlers)
    if (h.final_byte == final_byte) return h.handle(s);
}

void BeginSequence(ConsoleEscape& e) {
  e.count = 0;
  e.ignore = false;
  std::fill(std::begin(e.param), std::end(e.param), 0);
}

// A count one past the last slot means parameters were dropped: their digits
// must not run on into the last kept one.
void AddDigit(ConsoleEscape& e, uint8_t digit) {
  if (e.count == 0) e.count = 1;
  if (e.count > ConsoleEscape::kMaxParams) return;
  uint16_t& p = e.param[e.count - 1];
  p = static_cast<uint16_t>(std::min(p * 10 + (digit - '0'), 9999));
}

void NextParam(ConsoleEscape& e) {
  if (e.count == 0) e.count = 1;
  if (e.count <= ConsoleEscape::kMaxParams) ++e.count;
}

}  // namespace

size_t ConsoleWritePlainRun(TextScreen& screen, const uint8_t* bytes, size_t count) {
  if (screen.escape.state != kGround || screen.row < 0 || screen.row > kLastRow ||
      screen.col < 0 || screen.col >= kLastCol)
    return 0;
  // Stops one short of column 79: a glyph there wraps, which is the slow path's.
  const size_t room = static_cast<size_t>(kLastCol - screen.col);
  const size_t limit = count < room ? count : room;
  Cell* row = screen.cell[screen.row];
  size_t n = 0;
  while (n < limit && bytes[n] >= 0x20 && bytes[n] != 0x1B) {
    row[screen.col + static_cast<int>(n)] = Cell{bytes[n], screen.attr};
    ++n;
  }
  screen.col += static_cast<int>(n);
  return n;
}

void ConsoleWriteByte(TextScreen& screen, uint8_t byte, Display* bell) {
  // A model put together by hand may hold a cursor off the screen; the PC
  // would write somewhere, the model writes at the nearest cell.
  screen.row = std::clamp(screen.row, 0, kLastRow);
  screen.col = std::clamp(screen.col, 0, kLastCol);
  if (screen.escape.state >= kStateCount) screen.escape.state = kGround;

  const Transition t = kTable[screen.escape.state][ClassOf(byte)];
  screen.escape.state = t.next;
  switch (t.action) {
    case kNone: break;
    case kPrint: PutGlyph(screen, byte); break;
    case kExecute: ExecuteControl(screen, byte, bell); break;
    case kBegin: BeginSequence(screen.escape); break;
    case kCollect:
    case kMark: screen.escape.ignore = true; break;
    case kParam: AddDigit(screen.escape, byte); break;
    case kSeparate: NextParam(screen.escape); break;
    case kDispatch: DispatchCsi(screen, byte); break;
    case kAbort: PutGlyph(screen, byte); break;
  }
}

void ConsoleWrite(TextScreen& screen, const char* bytes, size_t count, Display* bell) {
  for (size_t i = 0; i < count; ++i) ConsoleWriteByte(screen, static_cast<uint8_t>(bytes[i]), bell);
}

// The local console's ANSI interpreter, fed what a display file, a caller in
// chat or a child program may send: any bytes, in pieces of any size, so a
// sequence may be cut between two calls.  Window output keeps the cursor in
// the window and writes nothing on the sysop's status rows 23 and 24, and the
// screen comes out the same whether the bytes came in pieces or at once; the
// bare interpreter keeps its cursor on the 80x25 screen after every byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dev/console.h"
#include "fuzz/fuzz_platform.h"
#include "platform/pc/ansi_interpreter.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr int kWindowBottom = 22;
constexpr int kStatusRow = 23;

// The status rows as the status line leaves them: grey on black reversed.
void DrawStatusRows(TextScreen& s) {
  for (int r = kStatusRow; r < TextScreen::kRows; ++r)
    for (int c = 0; c < TextScreen::kCols; ++c) s.cell[r][c] = Cell{static_cast<uint8_t>('A' + c % 26), 0x70};
}

// Window output never reaches the status rows: no glyph, no scroll, no
// erase (ESC[J and ESC[2J printed in the window blank the window only).
bool StatusRowsIntact(const TextScreen& s) {
  TextScreen drawn;
  DrawStatusRows(drawn);
  for (int r = kStatusRow; r < TextScreen::kRows; ++r)
    for (int c = 0; c < TextScreen::kCols; ++c) {
      const Cell& now = s.cell[r][c];
      const Cell& was = drawn.cell[r][c];
      if (now.ch != was.ch || now.attr != was.attr) return false;
    }
  return true;
}

void CheckParser(const TextScreen& s) {
  FUZZ_CHECK(s.escape.count <= ConsoleEscape::kMaxParams + 1);
  FUZZ_CHECK(s.escape.saved_row < TextScreen::kRows && s.escape.saved_col < TextScreen::kCols);
}

// The window: DoorPrint and LocalPrint on the PC's own screen.
void WindowOutput(const uint8_t* data, size_t size, size_t piece, int how) {
  Screen = TextScreen();
  DrawStatusRows(Screen);
  static int16_t local_only = 1;
  BindLocalOnlyFlag(&local_only);
  for (size_t at = 0, n = 0; at < size; at += piece, ++n) {
    const size_t count = size - at < piece ? size - at : piece;
    const char* bytes = reinterpret_cast<const char*>(data + at);
    if (how == 0 || (how == 2 && n % 2 == 0)) DoorPrint(std::string(bytes, count));
    else LocalPrint(bytes, count);
    FUZZ_CHECK(Screen.row >= 0 && Screen.row <= kWindowBottom);
    FUZZ_CHECK(Screen.col >= 0 && Screen.col < TextScreen::kCols);
    FUZZ_CHECK(StatusRowsIntact(Screen));
    CheckParser(Screen);
  }
}

bool SameScreen(const TextScreen& a, const TextScreen& b) {
  return std::memcmp(a.cell, b.cell, sizeof a.cell) == 0 && a.row == b.row && a.col == b.col &&
         a.attr == b.attr && a.escape.state == b.escape.state && a.escape.count == b.escape.count &&
         a.escape.ignore == b.escape.ignore &&
         std::memcmp(a.escape.param, b.escape.param, sizeof a.escape.param) == 0 &&
         a.escape.saved_row == b.escape.saved_row && a.escape.saved_col == b.escape.saved_col;
}

// The interpreter alone, on a screen of its own.
void BareInterpreter(const uint8_t* data, size_t size) {
  static TextScreen screen;
  screen = TextScreen();
  for (size_t i = 0; i < size; ++i) {
    ConsoleWriteByte(screen, data[i], nullptr);
    FUZZ_CHECK(screen.row >= 0 && screen.row < TextScreen::kRows);
    FUZZ_CHECK(screen.col >= 0 && screen.col < TextScreen::kCols);
    CheckParser(screen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ResetFuzzPlatform();
  // The first byte chooses the size of the pieces and who prints them.
  const size_t piece = static_cast<size_t>(data[0] & 0x3F) + 1;
  const int how = (data[0] >> 6) % 3;
  WindowOutput(data + 1, size - 1, piece, how);
  static TextScreen in_pieces;
  in_pieces = Screen;
  WindowOutput(data + 1, size - 1, size, 0);
  FUZZ_CHECK(SameScreen(in_pieces, Screen));
  BareInterpreter(data + 1, size - 1);
  return 0;
}

// The PC's 80x25 text screen: cells of a character and an attribute, the
// cursor and its shape.  It does no I/O; the renderer is its only reader.
#pragma once

#include <cstdint>
#include <string>

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
};

// The console driver's half-read escape sequence.  It lives with the screen
// because on the PC it is part of the same machine state: a fresh screen
// starts with no sequence pending and the cursor save slot at home.
struct ConsoleEscape {
  static constexpr int kMaxParams = 16;
  uint8_t state = 0;         // the interpreter's parser state; 0 = ground
  uint8_t count = 0;         // parameters started so far
  bool ignore = false;       // private marker or intermediate byte seen
  uint16_t param[kMaxParams] = {};
  uint8_t saved_row = 0;     // ESC[s keeps the cursor here, ESC[u brings it back
  uint8_t saved_col = 0;
};

struct TextScreen {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Cell cell[kRows][kCols];
  int row = 0;
  int col = 0;
  uint16_t cursor_type = 0x0607;   // 0x2000 hides the cursor
  uint8_t attr = 7;                // attribute of text written by console output
  uint8_t video_mode = 3;
  // The last row an erase of the display (ESC[J, ESC[2J) blanks: the output
  // window's printing lowers it to 22, so a caller's art never wipes the
  // sysop's status rows.
  int erase_bottom = kRows - 1;
  ConsoleEscape escape;
};

// The screen of this PC.
extern TextScreen Screen;

// The characters of one row, all 80 columns (test and debugging aid).
std::string ScreenRowText(int row);

// The BIOS scroll-up of a full-width band of rows: rows top..bottom move up
// by `lines`, the freed rows at the bottom become blanks in `attribute`.
// lines 0 (or more than the band holds) blanks the whole band.
void ScrollRowsUp(TextScreen& screen, int top, int bottom, int lines, uint8_t attribute);

// Blanks columns first..last of one row in `attribute`.
void BlankCells(TextScreen& screen, int row, int first, int last, uint8_t attribute);

// true when the cursor type hides the cursor (start line with bit 5 set).
bool CursorHidden(const TextScreen& screen);

// The PC's 80x25 text screen: cells of a character and an attribute, the
// cursor and its shape.  It does no I/O; the renderer is its only reader.
#pragma once

#include <cstdint>
#include <string>

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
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
};

// The screen of this PC.
extern TextScreen Screen;

// The characters of one row, all 80 columns (test and debugging aid).
std::string ScreenRowText(int row);

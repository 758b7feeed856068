/*
 * Edits the cells of a given screen without moving its cursor; only ScreenRowText reads the global
 * Screen. Rows and columns outside the grid are clipped or ignored.
 */
#include "platform/pc/text_screen.h"

#include <algorithm>

TextScreen Screen;

std::string ScreenRowText(int row) {
  std::string text;
  if (row < 0 || row >= TextScreen::kRows) return text;
  for (int c = 0; c < TextScreen::kCols; ++c) text += static_cast<char>(Screen.cell[row][c].ch);
  return text;
}

void ScrollRowsUp(TextScreen& screen, int top, int bottom, int lines, uint8_t attribute) {
  top = std::max(top, 0);
  bottom = std::min(bottom, TextScreen::kRows - 1);
  if (top > bottom) return;
  const int height = bottom - top + 1;
  // With lines equal to height, the copy loop below never runs and blanking starts at top.
  if (lines <= 0 || lines > height) lines = height;
  for (int r = top; r + lines <= bottom; ++r)
    std::copy(std::begin(screen.cell[r + lines]), std::end(screen.cell[r + lines]),
              std::begin(screen.cell[r]));
  for (int r = bottom - lines + 1; r <= bottom; ++r)
    BlankCells(screen, r, 0, TextScreen::kCols - 1, attribute);
}

void BlankCells(TextScreen& screen, int row, int first, int last, uint8_t attribute) {
  if (row < 0 || row >= TextScreen::kRows) return;
  first = std::max(first, 0);
  last = std::min(last, TextScreen::kCols - 1);
  for (int c = first; c <= last; ++c) screen.cell[row][c] = Cell{' ', attribute};
}

bool CursorHidden(const TextScreen& screen) { return (screen.cursor_type & 0x2000) != 0; }

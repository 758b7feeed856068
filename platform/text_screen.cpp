/*
 * Holds the shared screen and copies a row's characters out, without their attributes.
 */
#include "platform/text_screen.h"

TextScreen Screen;

std::string ScreenRowText(int row) {
  std::string text;
  if (row < 0 || row >= TextScreen::kRows) return text;
  for (int c = 0; c < TextScreen::kCols; ++c) text += static_cast<char>(Screen.cell[row][c].ch);
  return text;
}

// Blanking whole rows of the local screen in a colour of the caller's
// choosing: the status area is grey, unlike the window's black.
#include "dev/console.h"
#include "platform/services.h"
#include "platform/pc/text_screen.h"

void BlankRows(int top, int bottom, uint8_t attribute) {
  if (top < 0) top = 0;
  if (bottom >= TextScreen::kRows) bottom = TextScreen::kRows - 1;
  for (int row = top; row <= bottom; ++row)
    for (Cell& cell : Screen.cell[row]) cell = Cell{' ', attribute};
  if (Sys.display != nullptr) Sys.display->ScreenChanged();
}

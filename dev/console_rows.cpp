// Blanking whole rows of the local screen in a colour of the caller's
// choosing: the status area is grey, unlike the window's black.
#include "dev/console.h"
#include "platform/services.h"
#include "platform/pc/text_screen.h"

void BlankRows(int top, int bottom, uint8_t attribute) {
  // A scroll by 0 lines blanks the whole band, as the BIOS call does.
  ScrollRowsUp(Screen, top, bottom, 0, attribute);
  if (Sys.display != nullptr) Sys.display->ScreenChanged();
}

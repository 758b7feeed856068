// libFuzzer target: any bytes through the console's escape-sequence parser
// onto an 80x25 screen.  The cursor must stay on the screen; the sanitizers
// catch any write outside the model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/pc/ansi_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TextScreen screen;
  screen = TextScreen();
  for (size_t i = 0; i < size; ++i) {
    ConsoleWriteByte(screen, data[i], nullptr);
    if (screen.row < 0 || screen.row >= TextScreen::kRows || screen.col < 0 ||
        screen.col >= TextScreen::kCols)
      std::abort();
  }
  return 0;
}

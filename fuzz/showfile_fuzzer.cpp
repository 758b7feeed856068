// The text file display's piece cutter, on any file: cut at every LF and at
// every 1024-byte record boundary, with the "{" and "@" markers and the clear
// code.  With page length 0 nothing waits, so the whole file goes out, and
// the caller receives every byte of it in order, only a first-byte marker
// turned into a NUL; the sysop's cursor stays in the window.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "door/showfile.h"
#include "fuzz/fuzz_platform.h"
#include "platform/pc/text_screen.h"

namespace {

const std::string kYellow = "\x1b[0;1;33m";

// What the caller must receive for this file.
std::string Expected(std::string file, bool ansi) {
  if (!file.empty() && (file[0] == '{' || file[0] == '@')) file[0] = '\0';
  return "\r\n" + (ansi ? kYellow : std::string()) + file + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ResetFuzzPlatform();
  ResetDoorState();
  ComClose();
  ComState = ComStateRecord();
  Screen = TextScreen();

  // The first byte is the caller: ANSI or not, remote or local, one node or
  // several (the file opened shared); the rest is the file.
  const bool ansi = (data[0] & 1) != 0;
  const bool remote = (data[0] & 2) != 0;
  DoorState.AnsiMode = ansi ? 1 : 0;
  DoorState.NodeNumber = (data[0] & 4) != 0 ? 2 : 0;
  DoorState.PageLength = 0;
  DoorState.MinutesLeft = 60;
  DoorState.Crlf = "\r\n";
  DoorState.LocalMode = 1;
  BindLocalOnlyFlag(&DoorState.LocalMode);
  if (remote) {
    FUZZ_CHECK(ComOpen(1, 2400) == 0 && ComSetLine(0, 8) == 0);
    DoorState.LocalMode = 0;
    DoorState.ComPort = 2;
  }
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  // The name has no colour version beside it, so this is the file shown.
  const std::string path = WriteFuzzFile("SHOW", data + 1, size - 1);

  RunGuarded([&] {
    ShowFile(path);
    FUZZ_CHECK(DoorState.MoreEnabled == 0 && KitState.MoreAbort == 0);
    FUZZ_CHECK(KitState.MoreMode == 0 && KitState.MoreRedisplay == 0);
    FUZZ_CHECK(DoorState.LocalMode == (remote ? 0 : 1));
    FUZZ_CHECK(Screen.row >= 0 && Screen.row <= 22);
    FUZZ_CHECK(Screen.col >= 0 && Screen.col < TextScreen::kCols);
    if (remote) FUZZ_CHECK(FuzzSerial().sent == Expected(file, ansi));
    else FUZZ_CHECK(FuzzSerial().sent.empty());
  });
  ComClose();
  return 0;
}

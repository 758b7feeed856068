// console_probe: draws through the real renderer on the terminal it runs in,
// and after every change writes the screen model to a file, so that a test
// driving a terminal emulator can compare what the terminal shows with the
// model.  Keys typed are shown as "KEY wwww" (the keystroke word in hex).
//   s  prints 30 numbered lines (the window scrolls under the status rows)
//   z  hands the terminal back for a moment, says whether it is in its normal
//      mode again, and takes it back (as around the sysop's shell)
//   q  ends the program through the normal program end
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "dev/console.h"
#include "platform/pc/cp437.h"
#include "platform/linux/factories.h"
#include "platform/pc/text_screen.h"

namespace {

int16_t local_only = 1;
int dumps = 0;

void DumpModel(const std::string& path) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << "dump " << ++dumps << "\n";
    for (int r = 0; r < TextScreen::kRows; ++r) {
      for (const Cell& c : Screen.cell[r]) out << Cp437ToUtf8(c.ch);
      out << "\n";
    }
    char hex[4];
    for (int r = 0; r < TextScreen::kRows; ++r) {
      for (const Cell& c : Screen.cell[r]) {
        std::snprintf(hex, sizeof hex, "%02X", c.attr);
        out << hex;
      }
      out << "\n";
    }
    out << "cursor " << Screen.row << " " << Screen.col << " " << (CursorHidden(Screen) ? 1 : 0)
        << "\n";
  }
  std::rename(tmp.c_str(), path.c_str());
}

void DrawStatusRows() {
  BlankRows(23, 24, 0x70);
  SetCursor(23 * 256 + 1);
  WriteAtCursor("PROBE Node 1  2400 bps  status row");
  SetCursor(24 * 256 + 1);
  WriteAtCursor("F5 shell  F8 out  F10 chat  \xc4\xcd\xb3\xdb");
  SetCursor(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: console_probe <model dump file>\n");
    return 2;
  }
  const std::string dump_path = argv[1];
  Sys.clock = NewLinuxClock();
  Sys.display = SysopTerminalAttached() ? NewTerminalDisplay() : NewHeadlessDisplay();
  Sys.keyboard = SysopTerminalAttached() ? NewTerminalKeyboard(Sys.clock) : NewNullKeyboard();
  Sys.idle = NewLinuxIdleWait(Sys.keyboard, nullptr);
  Sys.end = NewLinuxProgramEnd(Sys.display);
  BindLocalOnlyFlag(&local_only);

  ClearLocalScreen();
  DrawStatusRows();
  DoorPrint("\x1b[0;1;33mYellow \x1b[0;1;31mRed \x1b[0;32mGreen \x1b[0;44;37mOnBlue\x1b[0m\r\n");
  DoorPrint("Glyphs: \xc9\xcd\xcd\xbb \x01 \x03 \xe1 \xb0\xb1\xb2 \x82t\x82\r\n");
  DoorPrint("\x1b[5;10Hplaced at 5,10\x1b[1;1H\x1b[3B");
  DoorPrint("ready\r\n");
  for (;;) {
    DumpModel(dump_path);
    while (LocalKeyWaiting() == 0) IdleWaitForInput();
    const uint16_t word = Sys.keyboard->ReadKey();
    if (word == 'q') break;
    if (word == 'z') {
      Sys.display->Suspend();
      termios t{};
      tcgetattr(STDIN_FILENO, &t);
      std::printf("suspended icanon=%d echo=%d\n", (t.c_lflag & ICANON) ? 1 : 0,
                  (t.c_lflag & ECHO) ? 1 : 0);
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Sys.display->Resume();
      DoorPrint("resumed\r\n");
      continue;
    }
    if (word == 's') {
      for (int i = 1; i <= 30; ++i) DoorPrint("scroll line " + std::to_string(i) + "\r\n");
      continue;
    }
    char text[32];
    std::snprintf(text, sizeof text, "KEY %04X\r\n", word);
    DoorPrint(text);
  }
  DoorPrint("bye\r\n");
  Sys.display->Flush();
  EndProgram(0);
}

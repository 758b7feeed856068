// lumodisk: the restore door.  main() picks the Linux implementations of the
// platform services and runs the door; it takes no arguments and reads its
// configuration from LUMODISK.CNF, DOOR.SYS and HOST.CNF only.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "dev/console.h"
#include "platform/dos/dos_files.h"
#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"

int main() {
  // First: a SIGTERM that comes while the door sets up must not kill it with
  // the terminal left raw.
  InstallTerminationSignals();
  std::string error;
  if (!ReadHostConfig("HOST.CNF", &Host, &error)) {
    std::fprintf(stderr, "%s\r\n", error.c_str());
    return 1;
  }
  DosInitDrives(Host);

  const bool terminal = SysopTerminalAttached();
  Sys.clock = NewLinuxClock();
  Sys.display = terminal ? NewTerminalDisplay() : NewHeadlessDisplay();
  Sys.keyboard = terminal ? NewTerminalKeyboard() : NewNullKeyboard();
  Sys.serial = NewLinuxSerialLine(Host);
  Sys.idle = NewLinuxIdleWait(Sys.keyboard, Sys.serial);
  Sys.speaker = NewLinuxSpeaker(Host, Sys.display);
  Sys.interpreter =
      NewLinuxCommandInterpreter(Host, Sys.serial, Sys.display, Sys.keyboard, LocalPrint);
  Sys.end = NewLinuxProgramEnd(Sys.display);

  RunDoor();
  return 0;
}

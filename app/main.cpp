// lumodisk: the restore door.  main() reads the command line, picks the Linux
// implementations of the platform services and runs the door.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/startup.h"
#include "dev/console.h"
#include "platform/diagnostic_log.h"
#include "platform/dos/dos_files.h"
#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"

namespace {

[[noreturn]] void UsageError(const std::string& error) {
  std::fprintf(stderr, "lumodisk: %s\n%s", error.c_str(), UsageText().c_str());
  std::exit(2);
}

// Options whose work is not in this build yet are refused rather than
// silently ignored: a BBS that passes them expects them to act.
void RefuseUnbuiltOptions(const CommandLine& cl) {
  if (!cl.dropfile.empty()) UsageError("option --dropfile is not supported by this build");
  if (cl.node) UsageError("option --node is not supported by this build");
  if (!cl.line.empty()) UsageError("option --line is not supported by this build");
  if (cl.telnet) UsageError("options --telnet and --no-telnet are not supported by this build");
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &cl, &error)) {
    UsageError(error);
  }
  if (cl.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (cl.version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  RefuseUnbuiltOptions(cl);
  if (!cl.directory.empty() && !EnterStartDirectory(cl.directory, &error)) {
    std::fprintf(stderr, "lumodisk: --directory %s\n", error.c_str());
    return 1;
  }

  if (cl.watch) {
    InstallTerminationSignals();
    // A watcher reads HOST.CNF only for the monitor's folder.
    if (!ReadHostConfig("HOST.CNF", &Host, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return cl.watch_node ? WatchNode(Host, *cl.watch_node, cl.read_only) : ListNodes(Host);
  }

  // First: a SIGTERM that comes while the door sets up must not kill it with
  // the terminal left raw.
  InstallTerminationSignals();
  if (!ReadHostConfig("HOST.CNF", &Host, &error)) {
    std::fprintf(stderr, "%s\r\n", error.c_str());
    return 1;
  }
  DosInitDrives(Host.drive);
  if (!OpenDiagnosticLog(Host.log, &error)) {
    std::fprintf(stderr, "HOST.CNF: %s\r\n", error.c_str());
    return 1;
  }

  const bool terminal = SysopTerminalAttached();
  Sys.clock = NewLinuxClock();
  Sys.display = terminal ? NewTerminalDisplay() : NewHeadlessDisplay();
  Sys.keyboard = terminal ? NewTerminalKeyboard() : NewNullKeyboard();
  // Watchers share the sysop's screen and keys: one more display beside the
  // local one, one more keyboard merged with it.
  const MonitorParts monitor = NewMonitorServer(Host);
  if (monitor.monitor != nullptr) {
    Sys.display = NewFanOutDisplay(Sys.display, monitor.display);
    Sys.keyboard = NewMergedKeyboard(Sys.keyboard, monitor.keyboard);
    Sys.monitor = monitor.monitor;
  }
  Sys.serial = NewLinuxSerialLine(Host);
  Sys.idle = NewLinuxIdleWait(Sys.keyboard, Sys.serial, Sys.monitor);
  Sys.speaker = NewLinuxSpeaker(Host, Sys.display);
  Sys.interpreter = NewLinuxCommandInterpreter(Host, Sys.serial, Sys.display, LocalPrint);
  Sys.end = NewLinuxProgramEnd(Sys.display, Sys.monitor);

  RunDoor();
  return 0;
}

// lumodisk: the restore door.  main() reads the command line, picks the Linux
// implementations of the platform services and runs the door.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/activities.h"
#include "app/board_check.h"
#include "app/command_line.h"
#include "app/line_telnet.h"
#include "app/machine_probe.h"
#include "app/startup.h"
#include "dev/console.h"
#include "door/door.h"
#include "platform/dos/dos_files.h"
#include "platform/linux/factories.h"

namespace {

[[noreturn]] void UsageError(const std::string& error) {
  std::fprintf(stderr, "lumodisk: %s\n%s", error.c_str(), UsageText().c_str());
  std::exit(2);
}

// Where the caller is, as the command line and the drop file say.
struct LineChoice {
  SerialLine* line = nullptr;
  // The door's own terminal is the caller's: nothing of the sysop's screen
  // is drawn on it and none of its bytes is a sysop key.
  bool callers_terminal = false;
};

bool WholeNumber(const std::string& text, int* value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::atoi(text.c_str());
  return true;
}

// --line as given: stdio, fd:N, tcp:HOST:PORT, local or a device.
LineChoice LineFromOption(const std::string& where) {
  LineChoice choice;
  int fd = -1;
  std::string error;
  if (where == "local") {
    DoorState.LineGiven = 2;
    choice.line = NewLinuxSerialLine(Host);   // never opened
    return choice;
  }
  DoorState.LineGiven = 1;
  if (where == "stdio") {
    choice.line = NewStdioLine();
    choice.callers_terminal = true;
  } else if (where.rfind("fd:", 0) == 0) {
    if (!WholeNumber(where.substr(3), &fd)) UsageError("option --line fd:N needs a descriptor number");
    choice.line = NewInheritedLine(fd, &error);
    if (choice.line == nullptr) {
      std::fprintf(stderr, "lumodisk: --line %s: %s\n", where.c_str(), error.c_str());
      std::exit(1);
    }
    choice.callers_terminal = fd <= 2;
  } else if (where.rfind("tcp:", 0) == 0) {
    const size_t colon = where.rfind(':');
    const std::string host = where.substr(4, colon > 4 ? colon - 4 : 0);
    int port = 0;
    if (colon <= 4 || host.empty() || !WholeNumber(where.substr(colon + 1), &port))
      UsageError("option --line tcp:HOST:PORT needs a host and a port number");
    choice.line = NewTcpLine(host, where.substr(colon + 1));
  } else {
    choice.line = NewDeviceLine(where);
  }
  return choice;
}

// What the drop file says of the line, when it is a DOOR32.SYS.
struct Door32Line {
  bool telnet = false;   // comm type 2
  std::string bbs_name;  // line 4
};

// A DOOR32.SYS names the caller's line by its comm type and handle.  Its
// faults are found here, before anything is drawn or logged.
LineChoice LineFromDropFile(const CommandLine& cl, Door32Line* door32) {
  LineChoice choice;
  const std::string& path = DoorState.DropFile;
  if (path.empty() || FileMissing(path) != 0) return choice;   // start-up says so
  const std::vector<std::string> lines = ReadDropLines(path);
  if (!LooksLikeDoor32(lines)) return choice;
  Door32Fields fields;
  const std::string wrong = ParseDoor32(lines, &fields);
  if (!wrong.empty()) {
    std::fprintf(stderr, "lumodisk: %s %s\n", path.c_str(), wrong.c_str());
    std::exit(1);
  }
  door32->telnet = fields.comm_type == kCommTelnet;
  door32->bbs_name = fields.bbs_name;
  if (!cl.line.empty()) return choice;
  if (fields.comm_type == kCommLocal) {
    // Type 0 is written for the sysop at the console and, by some BBSes,
    // for a caller on the pty they run the door on.  Local mode there would
    // hand the caller the sysop's screen and keys: the sysop says which.
    std::fprintf(stderr,
                 "lumodisk: %s line 1: %s: a local call; add --line stdio for a caller on "
                 "stdin/stdout, or --line local for the sysop at this terminal\n",
                 path.c_str(), lines[0].c_str());
    std::exit(1);
  }
  std::string error;
  choice.line = NewInheritedLine(fields.handle, &error);
  if (choice.line == nullptr) {
    std::fprintf(stderr, "lumodisk: %s line 2: %s: %s (or name the line with --line)\n",
                 path.c_str(), lines[1].c_str(), error.c_str());
    std::exit(1);
  }
  choice.callers_terminal = fields.handle <= 2;
  KeepStderrOffLine(fields.handle);
  return choice;
}

// A board without a BOARD name in HOST.CNF is known by its start directory,
// before the drives move the process elsewhere.
void NameTheBoard() {
  if (!Host.board.empty()) return;
  std::error_code ignored;
  Host.board = std::filesystem::current_path(ignored).string();
}

// The descriptors --line names the caller on (stdio: 0 and 1), whose
// terminal or socket stderr may be too; none for the other lines.
void KeepStderrOffOptionLine(const std::string& where) {
  int fd = -1;
  if (where == "stdio") {
    if (!KeepStderrOffLine(STDIN_FILENO)) KeepStderrOffLine(STDOUT_FILENO);
  } else if (where.rfind("fd:", 0) == 0 && WholeNumber(where.substr(3), &fd)) {
    KeepStderrOffLine(fd);
  }
}

LineChoice ChooseLine(const CommandLine& cl) {
  Door32Line door32;
  LineChoice choice = LineFromDropFile(cl, &door32);
  if (!cl.line.empty()) choice = LineFromOption(cl.line);
  if (choice.line == nullptr) choice.line = NewLinuxSerialLine(Host);
  TelnetFacts facts;
  facts.option = cl.telnet;
  facts.host = Host.telnet;
  facts.door32_telnet = door32.telnet && cl.line.empty();
  facts.bbs_name = door32.bbs_name;
  if (LineCarriesTelnet(facts)) AddTelnet(choice.line);
  return choice;
}

// The end-to-end tests run the door's own timers (the page, the time limit,
// the inactivity rule, the status clock) on a faster clock: the variable
// names how many times faster.  No board sets it; a value that is no pace
// stops the door before it has drawn or logged anything.
constexpr const char* kTestClockPace = "LUMODISK_TEST_CLOCK_PACE";

Clock* DoorClock() {
  const char* asked = std::getenv(kTestClockPace);
  if (asked == nullptr) return NewLinuxClock();
  int pace = 1;
  if (!ClockPaceFromText(asked, &pace)) {
    std::fprintf(stderr, "lumodisk: %s=%s: not a whole number from 1 to %d\n", kTestClockPace,
                 asked, kFastestClockPace);
    std::exit(2);
  }
  return pace == 1 ? NewLinuxClock() : NewFasterClock(NewLinuxClock(), pace);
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
  // Before anything is said: on a BBS's pty stderr is the caller's screen.
  if (!cl.watch) KeepStderrOffOptionLine(cl.line);
  // The drop file's path as the BBS wrote it, from where the BBS started us.
  if (!cl.dropfile.empty()) {
    std::error_code ignored;
    DoorState.DropFile = std::filesystem::absolute(cl.dropfile, ignored).lexically_normal().string();
  }
  if (cl.node) {
    // The command line has held it to the 16-bit field's range.
    DoorState.NodeOption = static_cast<int16_t>(*cl.node);
  }
  if (!cl.directory.empty() && !EnterStartDirectory(cl.directory, &error)) {
    std::fprintf(stderr, "lumodisk: --directory %s\n", error.c_str());
    return 1;
  }

  if (cl.check) {
    const std::unique_ptr<MachineProbe> probe(NewLinuxMachineProbe());
    return CheckBoard(cl.line, probe.get(), stdout);
  }

  if (cl.watch) {
    Sys.stop = NewLinuxStopRequest();
    // A watcher reads HOST.CNF only for the monitor's folder and the board.
    if (!ReadHostConfig("HOST.CNF", &Host, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    NameTheBoard();
    const ActivityWords words = DoorActivityWords();
    return cl.watch_node ? WatchNode(Host, *cl.watch_node, cl.read_only, words)
                         : ListNodes(Host, words);
  }

  // First: a SIGTERM that comes while the door sets up must not kill it with
  // the terminal left raw.
  Sys.stop = NewLinuxStopRequest();
  Clock* const clock = DoorClock();
  if (!ReadHostConfig("HOST.CNF", &Host, &error)) {
    std::fprintf(stderr, "%s\r\n", error.c_str());
    return 1;
  }
  NameTheBoard();
  DosInitDrives(Host.drive);
  Sys.log = NewLinuxDiagnosticLog(Host.log, &error);
  if (Sys.log == nullptr) {
    std::fprintf(stderr, "HOST.CNF: %s\r\n", error.c_str());
    return 1;
  }

  const LineChoice line = ChooseLine(cl);
  // The one place that decides whose the door's terminal is.
  const bool sysop_terminal = SysopTerminalAttached() && !line.callers_terminal;
  Sys.clock = clock;
  Sys.display = sysop_terminal ? NewTerminalDisplay() : NewHeadlessDisplay();
  // The lone ESC is timed by the gaps between the terminal's bytes, which no
  // test clock makes shorter.
  Sys.keyboard = sysop_terminal ? NewTerminalKeyboard(NewLinuxClock()) : NewNullKeyboard();
  // Watchers share the sysop's screen and keys: one more display beside the
  // local one, one more keyboard merged with it.
  const MonitorParts monitor = NewMonitorServer(Host, DoorActivityWords());
  if (monitor.monitor != nullptr) {
    Sys.display = NewFanOutDisplay(Sys.display, monitor.display);
    Sys.keyboard = NewMergedKeyboard(Sys.keyboard, monitor.keyboard);
    Sys.monitor = monitor.monitor;
  }
  Sys.serial = line.line;
  Sys.idle = NewLinuxIdleWait(Sys.keyboard, Sys.serial, Sys.monitor);
  Sys.speaker = NewLinuxSpeaker(Host, Sys.display, Sys.clock->Pace());
  Sys.interpreter = NewLinuxCommandInterpreter(Host, Sys.serial, Sys.display, LocalPrint);
  Sys.end = NewLinuxProgramEnd(Sys.display, Sys.monitor);

  RunDoor();
  return 0;
}

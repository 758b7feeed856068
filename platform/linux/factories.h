// The Linux implementations of the platform services; main() picks them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/host_config.h"
#include "platform/services.h"

// Makes dir the process's working directory before anything is read there.
// false with *error ("<dir>: <cause>") when it cannot.
bool EnterStartDirectory(const std::string& dir, std::string* error);

// When standard error is the caller's line (the same terminal, socket or
// pipe as line_fd), points it at /dev/null: the sysop's messages reach the
// diagnostic log, never the caller.  true when stderr was the line.
bool KeepStderrOffLine(int line_fd);

// The C library's local time; sleeps with nanosleep.
Clock* NewLinuxClock();
// The door's clock for end-to-end tests of its own timers: from now on it
// runs pace times as fast as real, its date and time of day too, and its
// sleeps last 1/pace of what they are asked for.
Clock* NewFasterClock(Clock* real, int pace);
constexpr int kFastestClockPace = 100;
// A pace as a test names it: a whole number from 1 to kFastestClockPace.
bool ClockPaceFromText(const std::string& text, int* pace);
// SIGTERM and SIGHUP as a request to stop (termination_signals.h); installs
// their handler.  main() calls it first thing; every call gives the same one.
StopRequest* NewLinuxStopRequest();
// HOST.CNF's LOG, opened for appending (created when missing); "" gives a
// log that writes nothing.  nullptr, with the reason in *error, when it
// cannot be opened.
DiagnosticLog* NewLinuxDiagnosticLog(const std::string& host_path, std::string* error);
// Gives the terminal back (display->Suspend), closes the monitor (which may
// be null) and ends the process.
ProgramEnd* NewLinuxProgramEnd(Display* display, Monitor* monitor = nullptr);

// true when standard input and output are a terminal: the sysop's.
bool SysopTerminalAttached();
// The screen model drawn on the sysop's terminal.
Display* NewTerminalDisplay();
// No terminal: the model is kept, nothing is drawn.
Display* NewHeadlessDisplay();
// Keys from the sysop's terminal, decoded into BIOS keystroke words, a
// lone ESC timed by the clock.
Keyboard* NewTerminalKeyboard(Clock* clock);
// No terminal: no key ever arrives.
Keyboard* NewNullKeyboard();
// poll() on the keyboard, the serial line's wake-up and the monitor's
// (monitor may be null), with a timeout.
IdleWait* NewLinuxIdleWait(Keyboard* keyboard, SerialLine* serial, Monitor* monitor = nullptr);

// The sysop's monitor: the node's socket, and the screen and keys that
// watchers share with the local terminal.  All null with MONITOR = off.
struct MonitorParts {
  Monitor* monitor = nullptr;
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
};
// A connection that sends no hello within hello_wait is closed.
constexpr std::chrono::milliseconds kMonitorHelloWait{5000};
// The door's activities go on the wire as their places among words.
MonitorParts NewMonitorServer(const HostConfig& config, const ActivityWords& words,
                              std::chrono::milliseconds hello_wait = kMonitorHelloWait);
// Every change goes to both displays, the local one first.
Display* NewFanOutDisplay(Display* first, Display* second);
// Keys from both, the first's before the second's; the descriptor is the
// first's (the idle wait polls the monitor's itself).
Keyboard* NewMergedKeyboard(Keyboard* first, Keyboard* second);

// lumodisk --watch N: this terminal shows node N and types as its sysop
// (read_only: shows only), the node's activity in the door's words.
// Returns the exit status.
int WatchNode(const HostConfig& config, int node, bool read_only, const ActivityWords& words);
// lumodisk --watch: one line per running node on stdout.  The exit status.
int ListNodes(const HostConfig& config, const ActivityWords& words);

// The kinds of caller's line, each with a receive thread (descriptor_line.h).
// termios serial line (real port or pty) that COM1 or COM2 stands for.
SerialLine* NewLinuxSerialLine(const HostConfig& config);
// The one device --line names, whatever port the drop file says.
SerialLine* NewDeviceLine(const std::string& device);
// The door's own standard input and output; SIGHUP is the caller hanging up.
SerialLine* NewStdioLine();
// A descriptor inherited from the BBS; nullptr with *error when it is not
// an open descriptor for reading and writing.
SerialLine* NewInheritedLine(int fd, std::string* error);
// A TCP connection made when the port is opened.
SerialLine* NewTcpLine(const std::string& host, const std::string& port);
// The line carries telnet (telnet_codec.h); before it is opened.
void AddTelnet(SerialLine* line);

// The PC speaker device or console tone ioctl; else a timed wait and a bell.
// The tones keep the pace of the door's clock (Clock::Pace).
Speaker* NewLinuxSpeaker(const HostConfig& config, Display* display, int pace = 1);

// Where a child program's output is shown: the local window only.
using LocalOutput = std::function<void(const char* bytes, size_t count)>;
// The built-in batch interpreter and the sysop's shell.  It takes no
// keyboard: a child reads the sysop's keys as the terminal sends them
// (fd 0), not as BIOS keystroke words.
CommandInterpreter* NewLinuxCommandInterpreter(const HostConfig& config, SerialLine* serial,
                                               Display* display, const LocalOutput& output);

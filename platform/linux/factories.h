// The Linux implementations of the platform services; main() picks them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host_config.h"
#include "platform/services.h"

// Makes dir the process's working directory before anything is read there.
// false with *error ("<dir>: <cause>") when it cannot.
bool EnterStartDirectory(const std::string& dir, std::string* error);

// The C library's local time; sleeps with nanosleep.
Clock* NewLinuxClock();
// Gives the terminal back (display->Suspend) and ends the process.
ProgramEnd* NewLinuxProgramEnd(Display* display);

// true when standard input and output are a terminal: the sysop's.
bool SysopTerminalAttached();
// The screen model drawn on the sysop's terminal.
Display* NewTerminalDisplay();
// No terminal: the model is kept, nothing is drawn.
Display* NewHeadlessDisplay();
// Keys from the sysop's terminal, decoded into BIOS keystroke words.
Keyboard* NewTerminalKeyboard();
// No terminal: no key ever arrives.
Keyboard* NewNullKeyboard();
// poll() on the keyboard and the serial line's wake-up, with a timeout.
IdleWait* NewLinuxIdleWait(Keyboard* keyboard, SerialLine* serial);

// termios serial line (real port or pty) with a receive thread.
SerialLine* NewLinuxSerialLine(const HostConfig& config);

// The PC speaker device or console tone ioctl; else a timed wait and a bell.
Speaker* NewLinuxSpeaker(const HostConfig& config, Display* display);

// Where a child program's output is shown: the local window only.
using LocalOutput = void (*)(const char* bytes, size_t count);
// The built-in batch interpreter and the sysop's shell.
CommandInterpreter* NewLinuxCommandInterpreter(const HostConfig& config, SerialLine* serial,
                                               Display* display, Keyboard* keyboard,
                                               LocalOutput output);

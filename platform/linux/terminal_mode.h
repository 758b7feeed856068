// The sysop's terminal as the door uses it: raw input (no line editing, no
// echo, no signal keys), and the character set its glyphs go out in.
#pragma once

// Raw input on fd.  The first call keeps the mode the terminal had, and the
// program gives it back at exit.  Does nothing when fd is not a terminal.
void TakeTerminal(int fd);
// The terminal's own mode again (the sysop's shell, a child program, exit).
void GiveTerminalBack();
// Ctrl-C, Ctrl-\ and Ctrl-Z do nothing to the door, even when sent as signals.
void IgnoreBreakSignals();
// true when glyphs go out as UTF-8.  Decided once, on the first call: the
// environment's locale when it is UTF-8; C.UTF-8 when the environment names
// no locale (or a UTF-8 one this machine lacks); else plain ASCII.
bool TerminalUtf8();

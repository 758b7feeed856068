// The door's failure texts with what failed and where under them.
//
// The error exit and every start-up failure print their own text first,
// unchanged, then one line from the cause that the failing operation noted
// (platform/failure_report.h):
//
//     Could Not Read DOOR.SYS
//     lumodisk: DOOR.SYS: no such file in /srv/bbs (LUMODISK.CNF line 1)
//
// The cause line goes to the sysop's screen only: it names the machine's
// folders, which are no business of the caller's.  Both are kept for
// stderr, which the program's end writes once the terminal is given back.
//
// A new start-up failure: note the cause, then end with its text:
//
//     NoteFailure("WorkDir " + host + " is in use by node 2");
//     StartupFailed("\r\n\r\nWork folder in use\r\n");
#pragma once

#include <string>

// Shows the cause line under `text` (which the caller has already printed as
// its step says), using `fallback` when no cause was noted, and keeps both
// for stderr.
void ShowFailureCause(const std::string& text, const std::string& fallback);

// A start-up failure: `text` through DoorPrint (the local screen only while
// LocalMode is 1), the cause line, a wait of delay_seconds when the step has
// one, and the end of the program with status 1.
[[noreturn]] void StartupFailed(const std::string& text, int delay_seconds = 0);

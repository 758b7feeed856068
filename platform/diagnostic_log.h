// The sysop's diagnostic log, HOST.CNF's LOG: one line for each event of a
// call that ACTIVITY.LOG does not record (the start with its drop file,
// caller and speed; a lost carrier; time used up; inactivity; F8; a stop by
// signal; an error exit with its cause; what the programs of a batch file
// said about themselves and how they ended):
//
//     2026-12-22 07:30:01 node 1: start: /srv/bbs/node1/DOOR.SYS, JOHN SMITH, 2400 bps, COM1 /dev/ttyS0, running as bbs (uid 1001)
//
// Opened for appending and written a whole line with one write(), so the
// nodes of a BBS can share one file.  It never ends the door: a line that
// cannot be written is lost.  Times come from the clock seam (Sys.clock).
#pragma once

#include <string>

// Opens the file (created when missing); "" keeps the log off.  false, with
// the reason in *error, when it cannot be opened.
bool OpenDiagnosticLog(const std::string& host_path, std::string* error);
void CloseDiagnosticLog();
// The node the lines name, once the drop file has told it; "-" before.
void SetDiagnosticNode(int node);
// One event; nothing when the log is off.
void DiagnosticLine(const std::string& event);
// The account the door runs as, whose rights decide which folders it may
// write: "bbs (uid 1001)", the number alone when the account has no name.
std::string DiagnosticAccount();

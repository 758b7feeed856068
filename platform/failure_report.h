// What failed and where, in words a sysop can act on.
//
// The door's own failure texts ("Could Not Read DOOR.SYS", "Error in Module
// DOORKIT. Error # =  2") say that something failed, not what.  So the
// operation that fails notes the cause just before it fails:
//
//     NoteFailure("USERINFO.DAT: no such file in /srv/bbs/user");
//
// and the code that knows why the operation was done names it for as long
// as it runs, with a scope:
//
//     FailureContext where("LUMODISK.CNF line 9");
//     DosChDir(DoorConfig.UserInfoDir);
//
// The cause then reads "USERINFO.DAT: no such file in /srv/bbs/user
// (LUMODISK.CNF line 9)".  The error exit and the start-up failures show it
// under their own text on the sysop's screen (door/failure.h) and add both
// to the exit report, which the program's end writes on stderr once the
// terminal has been given back, so a BBS's log of the door's output and a
// headless door say it too.
#pragma once

#include <string>

// Records the cause of the failure about to happen, with the contexts in
// force now.  Note it only when the failure follows at once: a cause noted
// for a failure that is then tolerated would be blamed for the next one.
void NoteFailure(const std::string& cause);
// The cause noted last, with its contexts; empty when none was noted.
std::string FailureCause();
void ClearFailure();

// While it lives, every cause noted gets `where` added: "(inner; outer)".
class FailureContext {
 public:
  explicit FailureContext(std::string where);
  ~FailureContext();
  FailureContext(const FailureContext&) = delete;
  FailureContext& operator=(const FailureContext&) = delete;
};

// The lines written on stderr when the program ends: text as it was shown,
// with line ends as they come (CR LF or LF) turned into LF and empty lines
// left out.
void AddExitReport(const std::string& text);
std::string ExitReport();
void ClearExitReport();

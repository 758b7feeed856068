// SIGTERM and SIGHUP: the machine asks the door to stop (a shutdown, the BBS
// taking its node down, the sysop's terminal gone).  The handler only notes
// the signal, wakes the idle wait and passes the signal on to the program a
// batch file is running; the door's main line ends the door at its next wait,
// with the terminal given back and the line left up for the BBS.
#pragma once

#include <sys/types.h>

// Installs the handler for SIGTERM and SIGHUP and makes the wake-up
// descriptor.  main() calls it first thing; calling it again changes nothing.
void InstallTerminationSignals();

// The signal that asked the door to stop, or 0 while none has come.
int TerminationSignal();

// Readable from the moment a termination signal has come (and stays so: the
// door is on its way out); -1 before InstallTerminationSignals.
int TerminationWakeFd();

// What the handler does: notes the signal (the first one counts), wakes the
// wait and passes it on.  Async-signal-safe.  Tests call it directly.
void NoteTerminationSignal(int signal);

// The child the door waits for, as kill() takes it (-pgid for a whole process
// group), gets the termination signal too: at once when one has already come,
// else from the handler.  0: no child to pass it on to.
void ForwardTerminationTo(pid_t target);

// From now on SIGHUP is the caller hanging up, not a request to stop: the
// door's own terminal is the caller's line.  It signals the line's wake-up
// eventfd (-1: none), which the idle wait watches and drains, and is passed
// on to a child all the same.
void TakeHangUpAsCallers(int line_wake_fd);
// SIGHUP has come since TakeHangUpAsCallers.
bool CallerHangUpSignalled();

// Forgets a noted signal and a caller's hang-up, and drains the wake-up.  The
// door itself never takes a request back; tests start each case afresh with it.
void ForgetTerminationSignal();

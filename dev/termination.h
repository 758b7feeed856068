// The way out when the machine asks the door to stop (SIGTERM, SIGHUP).  The
// signal itself is only noted (Sys.stop); the waits end the door here, on the
// main line, where ending it is safe.
#pragma once

#include <functional>

// The routine that ends the door when it has been told to stop.  The door
// library sets it; it must not return.
using TerminationHook = std::function<void()>;
void SetTerminationHook(TerminationHook hook);

// Ends the door through the hook once a termination signal has come (through
// EndProgram(1) when no hook is set); returns at once otherwise.
void CheckTermination();

// The relay between sz and the caller's line.
//
// sz is not given the line itself: on a pty its closing flush (tcflush)
// throws away the last bytes it wrote, the "OO" that ends a Zmodem session,
// in about half the runs, and the caller's receiver then waits 30 seconds
// for them.  So sz talks to us over a socket, and we move every byte it
// writes to the line and every byte the line brings to it.  Nothing is
// dropped: what cannot be written yet waits in a buffer, and reading stops
// while a buffer is full.
#pragma once

#include <string>

struct RelayOutcome {
  bool line_ok = true;   // false when the line failed or hung up
  std::string error;
  long long to_line = 0;   // bytes moved each way, for the record
  long long from_line = 0;
};

// Relays until sz closes its end (it has ended), then writes what is left
// to the line and waits until the line has sent it (tcdrain).  When the line
// fails, stops and closes nothing (the caller ends sz).  Sleeps in poll.
RelayOutcome RelayZmodem(int line_fd, int sz_fd);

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

#include <atomic>
#include <string>

#include "platform/linux/line_codec.h"

struct RelayOutcome {
  bool line_ok = true;   // false when the line failed or hung up
  std::string error;
  long long to_line = 0;   // bytes moved each way, for the record
  long long from_line = 0;
};

// Relays until sz closes its end (it has ended), then writes what is left
// to the line and waits until the line has sent it (tcdrain).  When the line
// fails, stops and closes nothing (the caller ends sz).  Sleeps in poll.
// line_in and line_out are one descriptor for a device or a socket, two for
// a pair of pipes.  codec: the line's protocol (telnet), or nullptr; its
// greeting goes first and `farewell` after sz's last byte.  The line's
// descriptors get their blocking mode back at the end: it is the door's.
// sent, when given, follows to_line as the relay goes, for a progress
// report read on another thread.
RelayOutcome RelayZmodem(int line_in, int line_out, int sz_fd, LineCodec* codec = nullptr,
                         const std::string& farewell = std::string(),
                         std::atomic<long long>* sent = nullptr);
inline RelayOutcome RelayZmodem(int line_fd, int sz_fd) { return RelayZmodem(line_fd, line_fd, sz_fd); }

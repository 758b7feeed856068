// The termios settings of the door's serial line, apart from the device, so
// that both kinds of device (with modem lines and without) can be checked.
#pragma once

#include <termios.h>

#include <functional>

#include "platform/services.h"

// Raw bytes both ways (no echo, no line editing, no CR/LF translation, no
// parity checking, no XON/XOFF: Zmodem and the caller's keys use every
// byte), receiver on, and no HUPCL so that closing never drops DTR.  Each
// read returns as soon as one byte is there.  CLOCAL and the flow control
// are left as they were.
void MakeRawBytes(termios* t);

// MakeRawBytes, with CLOCAL so that a dropped carrier sends no hang-up
// signal, and CTS/RTS flow control only on a device with modem lines; a pty
// has no CTS, which counts as always present.
void MakeRawLine(termios* t, bool modem_lines);

// Speed, data bits (5 to 8), parity (0 none, 1 even) and stop bits (1 or 2).
// false, and *t untouched, when termios has no such speed or framing.
bool SetLineFraming(termios* t, const LineSettings& settings);

// The highest speed termios has that is not above `speed` (up to 4000000);
// 0 when it has none (below 50).
long NearestLineSpeed(long speed);

// What a wait for the output queue to empty needs from the device.
struct DrainSteps {
  std::function<int()> queued;         // bytes still in the output queue; < 0: cannot tell
  std::function<bool()> carrier;       // the caller is still there
  std::function<bool()> stop;          // the door has been told to stop
  std::function<void(int)> sleep_ms;   // waits that long (or less, when woken)
};

// Waits until the queue is empty, pausing about as long as the queued bytes
// take at `speed` (at most 50 ms, so a dropped carrier is seen at once).
// false when the carrier went; true when the queue emptied, or when the
// door must stop or the queue cannot be read (the next wait ends the door),
// or when the queue has not shrunk for 10 seconds (the caller's side holds
// it back; what waits for the caller's answer has limits of its own).
bool DrainOutputQueue(const DrainSteps& steps, long speed);

// The termios settings of the door's serial line, apart from the device, so
// that both kinds of device (with modem lines and without) can be checked.
#pragma once

#include <termios.h>

#include "platform/services.h"

// Raw bytes both ways (no echo, no line editing, no CR/LF translation, no
// XON/XOFF: Zmodem and the caller's keys use every byte), receiver on,
// CLOCAL so that a dropped carrier sends no hang-up signal, and no HUPCL so
// that closing never drops DTR.  CTS/RTS flow control only on a device with
// modem lines; a pty has no CTS, which counts as always present.
void MakeRawLine(termios* t, bool modem_lines);

// Speed, data bits (5 to 8), parity (0 none, 1 even) and stop bits (1 or 2).
// false, and *t untouched, when termios has no such speed or framing.
bool SetLineFraming(termios* t, const LineSettings& settings);

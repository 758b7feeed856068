// The keyboard over a terminal descriptor (the factories of
// platform/linux/factories.h use fd 0); tests hand it one end of a pty.
#pragma once

#include "platform/services.h"

// Keys read from fd and decoded into BIOS keystroke words.  The descriptor's
// mode is left as it is; `utf8` says how bytes from 0x80 up are read.  The
// clock's monotonic time says when a lone ESC has waited long enough.
Keyboard* NewTerminalKeyboardOn(int fd, bool utf8, Clock* clock);

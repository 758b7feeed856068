// The telnet protocol on a caller's line, with libtelnet: IAC doubled on the
// way out; commands, negotiations and subnegotiations taken out of what
// comes in; CR NUL and CR LF read as the one CR of the Enter key.  The door
// offers to echo and to suppress go-ahead; a transfer program asks for
// BINARY both ways while it runs, and then the bytes pass untouched.  Every
// other option is refused, and no subnegotiation is acted on (none of ours
// has one): nothing the caller sends turns on compression.  The answers to
// the caller's negotiations are kept one per option and side until taken.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/line_codec.h"

// A telnet codec for a line.  binary: start by asking for BINARY both ways
// (the transfer program's codec) instead of the door's offers.
std::unique_ptr<LineCodec> NewTelnetCodec(bool binary);

// What a transfer program sends after its last byte: BINARY off both ways,
// back to the door's line as it was.
std::string TelnetEndBinary();

// What a log line may hold.  Names in a log come from drop files that the
// caller filled in; a sysop who reads the log with cat or less must never run
// the caller's escape sequences, and a line must stay one line.
#pragma once

#include <string>

// text with every control byte (below 0x20, and 0x7F) replaced by '?'.
// Bytes from 0x80 up (code page 437 letters) stay as they are.
std::string OneLogLine(const std::string& text);

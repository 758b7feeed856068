// Test failures show a DOS error as the number the sysop would read.
#pragma once

#include <ostream>

#include "platform/dos/dos_errors.h"

inline void PrintTo(DosError error, std::ostream* os) { *os << DosErrorNumber(error); }

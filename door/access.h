// ACCESS: the door's configuration lines and the drop file DOOR.SYS.
#pragma once

#include <cstdint>
#include <string>

void ReadDoorConfig(const std::string& name);
int16_t FileMissing(const std::string& name);
int16_t ReadDropFile();

// The number at the start of a DOOR.SYS line: leading blanks skipped, an
// optional sign, digits, an optional decimal fraction, the rest ignored; no
// number gives 0.  Rounded half to even, exactly on the decimal digits.
// false when the rounded value lies outside low..high (*value untouched).
bool ParseDropNumber(const std::string& line, int32_t low, int32_t high, int32_t* value);

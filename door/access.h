// ACCESS: the door's configuration lines and the drop file DOOR.SYS.
#pragma once

#include <cstdint>
#include <string>

void ReadDoorConfig(const std::string& name);
int16_t FileMissing(const std::string& name);
int16_t ReadDropFile();
// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);

// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/access.h"
void ReadDoorConfig(const std::string&) {}
int16_t FileMissing(const std::string&) { return 1; }
int16_t ReadDropFile() { return 1; }
double RoundHalfEven(double v) { return v; }

// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/doorkit.h"
KeyCode GetKey() { return 0; }
void InputLine(std::string&) {}
std::string TrimField(const std::string& t) { return t; }
void CheckInactivity() {}
void CheckTimeLeft() {}
void RefreshStatusClock() {}
void ResetStatusClock() {}

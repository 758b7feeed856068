// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/doorkit.h"
void AnsiPrint(const std::string&) {}
void BackSpaces(int16_t) {}
void ClearScreen() {}
void NewLines(int16_t) {}
void PrintLine(const std::string&, int16_t, int16_t) {}

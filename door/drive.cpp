// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/drive.h"
std::string GetCurrentDrive() { return "C:"; }
std::string GetCurrentDir() { return "C:\\"; }
void SetCurrentDir(const std::string&) {}

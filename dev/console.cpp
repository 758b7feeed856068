// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "dev/console.h"
void DoorPrint(const std::string&) {}
void BindLocalOnlyFlag(int16_t*) {}
void ClearWindow() {}
void ClearLocalScreen() {}
uint16_t GetCursor() { return 0; }
void SetCursor(uint16_t) {}
void SetCursorShape(int16_t) {}
void WriteAtCursor(const std::string&) {}
int16_t LocalReadKey() { return 0; }
uint16_t LocalKeyWaiting() { return 0; }
void LocalPrint(const char*, size_t) {}
void SetTextAttribute(uint8_t) {}
void IdleWaitForInput() {}

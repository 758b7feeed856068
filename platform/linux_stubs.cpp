// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
// Each helper deletes the factories it implements from this file; it goes once empty.
#include "platform/linux_platform.h"
Clock* NewLinuxClock() { return nullptr; }
ProgramEnd* NewLinuxProgramEnd(Display*) { return nullptr; }
bool SysopTerminalAttached() { return false; }
Display* NewTerminalDisplay() { return nullptr; }
Display* NewHeadlessDisplay() { return nullptr; }
Keyboard* NewTerminalKeyboard() { return nullptr; }
Keyboard* NewNullKeyboard() { return nullptr; }
IdleWait* NewLinuxIdleWait(Keyboard*, SerialLine*) { return nullptr; }

// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/leave.h"
#include "platform/services.h"
void LeaveDoor() { EndProgram(0); }

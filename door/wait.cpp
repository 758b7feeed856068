// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/wait.h"
void MoreCheck() {}
void PressAnyKey() {}

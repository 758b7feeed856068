// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/status.h"
void StatusLine(int16_t) {}

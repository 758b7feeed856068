// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/timcred.h"
void TimeCredit(int16_t) {}
void ResetTimeCredit() {}

// TIMCRED: uncharged time for the DOS shell and the chat.
#pragma once

#include <cstdint>

void TimeCredit(int16_t mode);
// Forgets CreditStart (tests).
void ResetTimeCredit();

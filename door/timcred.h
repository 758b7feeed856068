// TIMCRED: uncharged time for the DOS shell and the chat.
#pragma once

#include <cstdint>

// TimeCredit's modes.
constexpr int16_t kCreditClose = 0;   // the minutes since the opening go to TimeAdjust
constexpr int16_t kCreditOpen = 1;    // an uncharged period starts (again) now
void TimeCredit(int16_t mode);
// Forgets CreditStart (tests).
void ResetTimeCredit();

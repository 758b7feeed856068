// TIMCRED: time the sysop takes (DOS shell, chat) is not charged to the
// caller.
#include "door/timcred.h"

#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"

namespace {

int32_t CreditStart = 0;   // the reading at which the open period began; 0: none yet

}  // namespace

void TimeCredit(int16_t mode) {
  if (mode == kCreditOpen) {
    CreditStart = ClockSeconds();
    return;
  }
  // Closing a period that was never opened would credit every second since
  // 1970; there is nothing to credit.
  if (CreditStart != 0) {
    const int32_t elapsed = SecondsBetween(CreditStart, ClockSeconds());
    DoorState.TimeAdjust = RoundToInt16(DoorState.TimeAdjust + elapsed / 60.0);
  }
  CheckTimeLeft();
}

void ResetTimeCredit() { CreditStart = 0; }

// TIMCRED: time the sysop takes (DOS shell, chat) is not charged to the
// caller.
#include "door/timcred.h"

#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"

namespace {

int32_t CreditStart = 0;     // the reading at which the open period began
bool CreditOpened = false;   // a period has been opened since start-up

}  // namespace

void TimeCredit(int16_t mode) {
  if (mode == kCreditOpen) {
    CreditStart = ElapsedSeconds();
    CreditOpened = true;
    return;
  }
  // Closing a period that was never opened would credit every second since
  // the clock's start; there is nothing to credit.
  if (CreditOpened) {
    const int32_t elapsed = SecondsBetween(CreditStart, ElapsedSeconds());
    DoorState.TimeAdjust = RoundToInt16(DoorState.TimeAdjust + elapsed / 60.0);
  }
  CheckTimeLeft();
}

void ResetTimeCredit() {
  CreditStart = 0;
  CreditOpened = false;
}

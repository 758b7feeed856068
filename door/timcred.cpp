// TIMCRED: time the sysop takes (DOS shell, chat) is not charged to the
// caller.
#include "door/timcred.h"

#include <cmath>

#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"

namespace {

int32_t CreditStart = 0;   // the reading at which the open period began; 0: none yet

int16_t ToInt16(double value) {
  // nearbyint rounds halves to the even neighbour in the default mode.
  double rounded = std::nearbyint(value);
  if (rounded < -32768.0) return -32768;
  if (rounded > 32767.0) return 32767;
  return static_cast<int16_t>(rounded);
}

}  // namespace

void TimeCredit(int16_t mode) {
  if (mode == kCreditOpen) {
    CreditStart = ClockSeconds();
    return;
  }
  // Closing a period that was never opened would credit every second since
  // 1970; there is nothing to credit.
  if (CreditStart != 0) {
    int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(ClockSeconds()) - static_cast<uint32_t>(CreditStart));
    DoorState.TimeAdjust = ToInt16(DoorState.TimeAdjust + elapsed / 60.0);
  }
  CheckTimeLeft();
}

void ResetTimeCredit() { CreditStart = 0; }

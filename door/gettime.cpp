// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/gettime.h"
const int16_t MonthDays[13] = {0, -1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
int32_t ClockSeconds() { return 0; }
void Delay(int16_t) {}
int16_t MinutesLeftAt(int16_t, int16_t, int32_t, int32_t) { return 0; }
std::string TimeText() { return "00:00:00"; }
std::string DateText() { return "01-01-1980"; }

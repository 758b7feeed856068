// GETTIME: the seconds clock and the pause.
#pragma once

#include <cstdint>
#include <string>

extern const int16_t MonthDays[13];   // index 1 to 12

int32_t ClockSeconds();
void Delay(int16_t seconds);
// The minutes left by the door's formula, from the clock readings given.
int16_t MinutesLeftAt(int16_t minutes_left, int16_t time_adjust,
                      int32_t start_seconds, int32_t now_seconds);
// "hh:mm:ss" and "mm-dd-yyyy" of the local clock.
std::string TimeText();
std::string DateText();

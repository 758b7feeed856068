// GETTIME: the seconds clock and the pause.
#pragma once

#include <cstdint>
#include <string>

extern const int16_t MonthDays[13];   // index 1 to 12

int32_t ClockSeconds();
// Two clock readings apart, as a 32-bit signed value: readings may wrap, and
// the difference is taken the way a 32-bit machine takes it, without signed
// overflow.
int32_t SecondsBetween(int32_t from, int32_t to);
// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);
// The same, held within a 16-bit signed field.
int16_t RoundToInt16(double value);
void Delay(int16_t seconds);
// The minutes left by the door's formula, from the clock readings given.
int16_t MinutesLeftAt(int16_t minutes_left, int16_t time_adjust,
                      int32_t start_seconds, int32_t now_seconds);
// "hh:mm:ss" and "mm-dd-yyyy" of the local clock.
std::string TimeText();
std::string DateText();

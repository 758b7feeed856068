// GETTIME: the seconds clock and the pause.
#pragma once

#include <cstdint>
#include <string>

extern const int16_t MonthDays[13];   // index 1 to 12

// The DOS-style count of local time: seconds since 1970 read as local time.
int32_t ClockSeconds();
// Two clock readings apart, as a 32-bit signed value: readings may wrap, and
// the difference is taken the way a 32-bit machine takes it, without signed
// overflow.
int32_t SecondsBetween(int32_t from, int32_t to);
// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);
// The same, held within a 16-bit signed field.
int16_t RoundToInt16(double value);
// Whole seconds on the monotonic clock: every elapsed-time rule (time left,
// the 240 seconds, the credits, Delay, the page) is a difference of two of
// these, so a summer-time change or a clock set by NTP changes no caller's
// time.  Local time is only for what is shown and logged.
int32_t ElapsedSeconds();
void Delay(int16_t seconds);
// The minutes left by the door's formula, from the clock readings given.
int16_t MinutesLeftAt(int16_t minutes_left, int16_t time_adjust,
                      int32_t start_seconds, int32_t now_seconds);
// "hh:mm:ss" and "mm-dd-yyyy" of the local clock.
std::string TimeText();
std::string DateText();

// GETTIME: the seconds clock that every timer of the door is a difference
// of, the pause, and the clock and date texts.
#include "door/gettime.h"

#include <cmath>
#include <cstdio>

#include "dev/serial.h"
#include "platform/services.h"

// Days of a common year before the first of each month, minus one.
const int16_t MonthDays[13] = {0, -1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333};

namespace {

constexpr int kMsPerSecond = 1000;

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

int32_t SecondsBetween(int32_t from, int32_t to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  double lower = std::floor(value);
  double fraction = value - lower;  // exact for every double of interest
  if (fraction > 0.5) return lower + 1.0;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

int16_t RoundToInt16(double value) {
  const double rounded = RoundHalfEven(value);
  if (rounded < -32768.0) return -32768;
  if (rounded > 32767.0) return 32767;
  return static_cast<int16_t>(rounded);
}

int32_t ClockSeconds() {
  LocalDateTime t = Sys.clock->Now();
  int32_t y = t.year - 1980;
  int32_t day = MonthDays[t.month] + t.day;
  if (y % 4 == 0 && t.month > 2) ++day;   // every fourth year leaps; no century rule
  int32_t leap_days_before = (y + 3) / 4;
  // Unsigned arithmetic wraps as the 32-bit count does, without overflow.
  uint32_t days = 365u * static_cast<uint32_t>(y) + static_cast<uint32_t>(leap_days_before) +
                  static_cast<uint32_t>(day);
  uint32_t seconds = 315532800u + days * 86400u + static_cast<uint32_t>(t.hour) * 3600u +
                     static_cast<uint32_t>(t.minute) * 60u + static_cast<uint32_t>(t.second);
  return static_cast<int32_t>(seconds);
}

int32_t ElapsedSeconds() {
  // Wraps as the 32-bit readings always have; differences stay right.
  return static_cast<int32_t>(static_cast<uint32_t>(Sys.clock->MonotonicMs() / 1000));
}

void Delay(int16_t seconds) {
  ComFlushOutput();                                   // the caller has what came before the pause
  if (Sys.display != nullptr) Sys.display->Flush();   // the sysop sees what came before
  const int32_t start = ElapsedSeconds();
  if (seconds <= 0) return;
  // Whole seconds, as the pause always counted: it lasts between seconds - 1
  // and seconds.
  // It sleeps to the turn of its last second in one go, not in steps that
  // would wake the door for nothing.
  for (;;) {
    const int32_t passed = SecondsBetween(start, ElapsedSeconds());
    if (passed >= seconds) return;
    const int in_second = static_cast<int>(Sys.clock->MonotonicMs() % kMsPerSecond);
    Sys.clock->SleepMs((seconds - 1 - passed) * kMsPerSecond + kMsPerSecond - in_second);
  }
}

int16_t MinutesLeftAt(int16_t minutes_left, int16_t time_adjust, int32_t start_seconds,
                      int32_t now_seconds) {
  int16_t granted = static_cast<int16_t>(time_adjust + minutes_left);
  return RoundToInt16(granted - SecondsBetween(start_seconds, now_seconds) / 60.0);
}

std::string TimeText() {
  LocalDateTime t = Sys.clock->Now();
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string DateText() {
  LocalDateTime t = Sys.clock->Now();
  char year[16];
  std::snprintf(year, sizeof year, "%04d", t.year);
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + year;
}

// A clock that runs a whole number of times faster than the one under it,
// for end-to-end tests that would otherwise wait minutes of real time on
// the door's own timers.  It starts where the clock under it stands and
// from there every reading moves at its pace: the monotonic milliseconds,
// the date and time of day (so the status clock and the log agree with the
// time left), and every sleep.
#include <time.h>

#include <cstdint>
#include <string>

#include "platform/linux/factories.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;

// t moved on by seconds, counted as calendar arithmetic (as if t were UTC):
// the test clock keeps no zone's changes, it only has to agree with itself.
LocalDateTime AddSeconds(const LocalDateTime& t, int64_t seconds) {
  struct tm fields {};
  fields.tm_year = t.year - 1900;
  fields.tm_mon = t.month - 1;
  fields.tm_mday = t.day;
  fields.tm_hour = t.hour;
  fields.tm_min = t.minute;
  fields.tm_sec = t.second;
  const time_t moved = timegm(&fields) + static_cast<time_t>(seconds);
  struct tm out {};
  gmtime_r(&moved, &out);
  LocalDateTime later;
  later.year = out.tm_year + 1900;
  later.month = out.tm_mon + 1;
  later.day = out.tm_mday;
  later.hour = out.tm_hour;
  later.minute = out.tm_min;
  later.second = out.tm_sec;
  return later;
}

class FasterClock final : public Clock {
 public:
  FasterClock(Clock* real, int pace)
      : real_(real), pace_(pace), start_ms_(real->MonotonicMs()), start_(real->Now()) {}

  LocalDateTime Now() override { return AddSeconds(start_, ElapsedMs() / kMsPerSecond); }

  int64_t MonotonicMs() override { return start_ms_ + ElapsedMs(); }

  void SleepMs(int milliseconds) override { real_->SleepMs(RealMs(milliseconds)); }

  int Pace() const override { return pace_; }

 private:
  int64_t ElapsedMs() { return (real_->MonotonicMs() - start_ms_) * pace_; }

  Clock* real_;
  int pace_;
  int64_t start_ms_;     // the real clock's reading when this one started
  LocalDateTime start_;  // the date and time then
};

}  // namespace

Clock* NewFasterClock(Clock* real, int pace) { return new FasterClock(real, pace); }

bool ClockPaceFromText(const std::string& text, int* pace) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int value = std::stoi(text);
  if (value < 1 || value > kFastestClockPace) return false;
  *pace = value;
  return true;
}

// The local date and time from the C library, and sleeps that never spin.
#include <time.h>

#include <cerrno>

#include "platform/linux/factories.h"

namespace {

int64_t ReadMs(clockid_t id) {
  struct timespec t {};
  clock_gettime(id, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class LinuxClock final : public Clock {
 public:
  LocalDateTime Now() override {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second reads as the last second of its minute, as DOS's clock
    // never shows a 60.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return t;
  }

  int64_t MonotonicMs() override { return ReadMs(CLOCK_MONOTONIC); }

  // The kernel's tick-old reading: a fifth of the cost of the exact one.
  int64_t CoarseMonotonicMs() override { return ReadMs(CLOCK_MONOTONIC_COARSE); }

  void SleepMs(int milliseconds) override {
    if (milliseconds <= 0) return;
    struct timespec left {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock* NewLinuxClock() {
  static LinuxClock clock;
  return &clock;
}

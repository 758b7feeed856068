#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/factories.h"
#include "tests/fakes/fake_platform.h"

namespace {

std::string Text(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

class FasterClockTest : public ::testing::Test {
 protected:
  std::unique_ptr<Clock> Faster(int pace) {
    return std::unique_ptr<Clock>(NewFasterClock(&real, pace));
  }
  FakeClock real;
};

// The date and time move with the monotonic reading, across the turn of a
// day, a month and a year (and a leap day), so what the status clock and the
// log show agrees with the time left.
TEST_F(FasterClockTest, EveryReadingMovesAtItsPaceFromWhereTheRealClockStood) {
  struct Case {
    const char* what;
    LocalDateTime start;
    int64_t real_ms;
    const char* shown;
  };
  const Case cases[] = {
      {"the year turns", DateTime(2026, 12, 31, 23, 59, 50), 1500, "2027-01-01 00:00:05"},
      {"a leap day", DateTime(2028, 2, 28, 23, 58, 0), 12345, "2028-02-29 00:00:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    real.Set(c.start);
    real.AdvanceMs(777);  // the monotonic reading has its own start
    const std::unique_ptr<Clock> clock = Faster(10);
    const int64_t mono_start = clock->MonotonicMs();
    EXPECT_EQ(mono_start, real.MonotonicMs());
    EXPECT_EQ(Text(clock->Now()), Text(real.Now()));
    real.AdvanceMs(c.real_ms);
    EXPECT_EQ(clock->MonotonicMs() - mono_start, c.real_ms * 10);
    EXPECT_EQ(Text(clock->Now()), c.shown);
    EXPECT_EQ(clock->Pace(), 10);
  }
}

// A sleep lasts a tenth of what it is asked for, never nothing for a short
// one; on the faster clock it lasts at least what was asked.
TEST_F(FasterClockTest, ASleepLastsItsShareOfRealTimeRoundedUp) {
  struct Case {
    int asked_ms;
    int64_t real_ms;
  };
  const Case cases[] = {{1000, 100}, {1001, 101}, {5, 1}, {0, 0}};
  const std::unique_ptr<Clock> clock = Faster(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked_ms);
    const int64_t real_before = real.MonotonicMs();
    const int64_t before = clock->MonotonicMs();
    clock->SleepMs(c.asked_ms);
    EXPECT_EQ(real.MonotonicMs() - real_before, c.real_ms);
    EXPECT_GE(clock->MonotonicMs() - before, c.asked_ms);
  }
}

TEST_F(FasterClockTest, RealMsDividesByThePaceAndKeepsNoWaitAndNoLimit) {
  struct Case {
    int ms;
    int at_pace_1;
    int at_pace_10;
  };
  const Case cases[] = {{1000, 1000, 100}, {50, 50, 5}, {1, 1, 1}, {0, 0, 0}, {-1, -1, -1}};
  const std::unique_ptr<Clock> clock = Faster(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(real.RealMs(c.ms), c.at_pace_1);
    EXPECT_EQ(clock->RealMs(c.ms), c.at_pace_10);
  }
}

TEST(ClockPaceFromTextTest, TakesOnlyAWholeNumberInRange) {
  struct Case {
    const char* text;
    bool taken;
    int pace;
  };
  const Case cases[] = {
      {"1", true, 1},    {"10", true, 10},  {"100", true, 100}, {"0", false, 0},
      {"101", false, 0}, {"", false, 0},    {"-5", false, 0},   {"+5", false, 0},
      {"2.5", false, 0}, {" 10", false, 0}, {"10x", false, 0},  {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int pace = -7;
    EXPECT_EQ(ClockPaceFromText(c.text, &pace), c.taken);
    EXPECT_EQ(pace, c.taken ? c.pace : -7) << "a refused text leaves the pace alone";
  }
}

}  // namespace

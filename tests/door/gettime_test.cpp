// GETTIME: the seconds clock, the pause, the minutes-left formula and the
// clock texts, on the fake clock.
#include "door/gettime.h"

#include <ctime>
#include <utility>
#include <vector>

#include "tests/fixtures/fake_platform_test.h"

namespace {

class GetTimeTest : public FakePlatformTest {};

TEST_F(GetTimeTest, ClockSecondsOfKnownDates) {
  clock.Set(DateTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(ClockSeconds(), 315532800);
  clock.Set(DateTime(1992, 3, 15, 12, 0, 0));
  EXPECT_EQ(ClockSeconds(), 700660800);
}

TEST_F(GetTimeTest, ClockSecondsAgreesWithTheCalendarDayByDay) {
  // Every first, last and leap day of the years the 32-bit count reaches.
  std::vector<LocalDateTime> dates;
  for (int year = 1980; year <= 2037; ++year) {
    for (int month = 1; month <= 12; ++month) {
      dates.push_back(DateTime(year, month, 1, 0, 0, 0));
      dates.push_back(DateTime(year, month, 28, 23, 59, 59));
    }
    if (year % 4 == 0) dates.push_back(DateTime(year, 2, 29, 13, 14, 15));
    dates.push_back(DateTime(year, 12, 31, 23, 59, 59));
  }
  // The clock's formula counts local time as if it were UTC, up to the end
  // of February 2100.
  for (const LocalDateTime& t : dates) {
    clock.Set(t);
    ASSERT_EQ(ClockSeconds(), SecondsAsUtc(t)) << t.year << "-" << t.month << "-" << t.day;
  }
}

TEST_F(GetTimeTest, CountRunsOnAcrossMidnightAndNewYear) {
  for (const LocalDateTime& t :
       {DateTime(1999, 12, 31, 23, 59, 58), DateTime(1992, 2, 28, 23, 59, 58),
        DateTime(1992, 2, 29, 23, 59, 58), DateTime(2026, 6, 30, 23, 59, 58)}) {
    clock.Set(t);
    int32_t before = ClockSeconds();
    for (int i = 1; i <= 4; ++i) {
      clock.AdvanceSeconds(1);
      EXPECT_EQ(ClockSeconds() - before, i) << t.year << "-" << t.month;
    }
  }
}

TEST_F(GetTimeTest, EveryFourthYearLeapsWithoutCenturyRule) {
  // 2100 is no leap year on the calendar, but the clock's formula counts one.
  clock.Set(DateTime(2100, 2, 28, 0, 0, 0));
  uint32_t feb28 = static_cast<uint32_t>(ClockSeconds());
  clock.Set(DateTime(2100, 3, 1, 0, 0, 0));
  uint32_t mar1 = static_cast<uint32_t>(ClockSeconds());
  EXPECT_EQ(mar1 - feb28, 2u * 86400u);
}

TEST_F(GetTimeTest, DelaySleepsUntilTheClockHasAdvanced) {
  for (int offset_ms : {0, 300, 999}) {
    clock.Set(DateTime(2026, 12, 22, 10, 0, 0));
    clock.AdvanceMs(offset_ms);
    int64_t from = clock.ElapsedMs();
    int64_t sleeps = clock.sleeps;
    int flushes = display.flushes;
    Delay(3);
    int64_t waited = clock.ElapsedMs() - from;
    // Whole seconds: the wait lies between seconds - 1 and seconds.
    EXPECT_GT(waited, 2000) << offset_ms;
    EXPECT_LE(waited, 3000) << offset_ms;
    // One sleep to the turn of its last second: no naps that wake the door
    // for nothing, and no reading of the clock in a loop.
    EXPECT_EQ(clock.sleeps, sleeps + 1) << offset_ms;
    EXPECT_EQ(display.flushes, flushes + 1);   // what came before is on the screen
  }
}

TEST_F(GetTimeTest, DelayOfNothingReturnsAtOnce) {
  for (int16_t seconds : {0, -1, -32768}) {
    Delay(seconds);
    EXPECT_EQ(clock.sleeps, 0) << seconds;
    EXPECT_EQ(clock.ElapsedMs(), 0) << seconds;
  }
}

TEST_F(GetTimeTest, DelayIsNotStretchedWhenTheClockStepsBack) {
  // Summer time ends during the pause: local time goes back an hour.
  At(500, [this] { clock.Set(DateTime(2026, 10, 25, 2, 0, 0)); });
  clock.Set(DateTime(2026, 10, 25, 2, 59, 59));
  Delay(2);
  EXPECT_LT(clock.sleeps, 100);  // two seconds of sleep, not an hour of it
}

TEST_F(GetTimeTest, MinutesLeftRoundsHalvesToEven) {
  struct Case {
    int16_t minutes_left, time_adjust;
    int32_t elapsed;
    int16_t expected;
  };
  const std::vector<Case> cases = {
      {10, 0, 0, 10},  {10, 0, 30, 10}, {10, 0, 31, 9},   {10, 0, 60, 9},
      {10, 0, 89, 9},  {10, 0, 90, 8},  {10, 0, 150, 8},  {10, 0, 210, 6},
      // The sysop's five minutes more: exactly five more between halves, but
      // 13.5 rounds to the even 14 where 8.5 rounded to 8.
      {10, 5, 60, 14}, {10, 5, 89, 14}, {10, 5, 90, 14},
      {10, -3, 0, 7},  {1, 0, 90, 0},   {0, 0, 30, 0},
      {0, 0, 31, -1},  {60, 0, 3600, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinutesLeftAt(c.minutes_left, c.time_adjust, 700000000, 700000000 + c.elapsed),
              c.expected)
        << c.minutes_left << " " << c.time_adjust << " " << c.elapsed;
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::vector<std::pair<double, double>> cases = {
      {0.5, 0.0},  {1.5, 2.0},   {2.5, 2.0},   {-0.5, 0.0}, {-1.5, -2.0}, {-2.5, -2.0},
      {2.4, 2.0},  {2.6, 3.0},   {-2.6, -3.0}, {7.0, 7.0},  {32767.5, 32768.0},
      {1e15 + 0.5, 1e15}, {4.0 - 1e-9, 4.0},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(RoundHalfEven(in), out);
  }
}

TEST_F(GetTimeTest, MinutesLeftStaysInRangeForAnyReading) {
  EXPECT_EQ(MinutesLeftAt(10, 0, 0, 2147483647), -32768);
  EXPECT_EQ(MinutesLeftAt(32767, 32767, 0, 0), -2);   // the sum wraps at 16 bits
  EXPECT_EQ(MinutesLeftAt(100, 0, 2147483600, -2147483596), 98);   // the count wrapped
}

TEST_F(GetTimeTest, ClockAndDateTexts) {
  clock.Set(DateTime(1992, 3, 5, 7, 8, 9));
  EXPECT_EQ(TimeText(), "07:08:09");
  EXPECT_EQ(DateText(), "03-05-1992");
  clock.Set(DateTime(2026, 12, 31, 23, 59, 59));
  EXPECT_EQ(TimeText(), "23:59:59");
  EXPECT_EQ(DateText(), "12-31-2026");
}

}  // namespace

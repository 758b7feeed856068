// The time rules across both summer-time changes: the wall clock steps an
// hour forward in spring and back in autumn while monotonic time runs on.
// Midnight of New Year's Eve, with no change, is the control case.
// Time left, the 240 seconds, the credits, Delay and the status clock count
// monotonic time; only what is shown follows the wall clock.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/doorkit.h"
#include "door/gettime.h"
#include "door/timcred.h"
#include "tests/door/kit_input_fixture.h"

namespace {

struct Change {
  const char* name;
  LocalDateTime start;    // where the call begins
  LocalDateTime change;   // the wall-clock moment that is skipped or repeated
  int minutes;
  const char* shown_after_150s;   // TimeText 2.5 minutes after the start
  const char* clock_drawn;        // the status clock's redraw at 3 minutes
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

const Change kChanges[] = {
    {"Spring", DateTime(2026, 3, 29, 1, 58, 0), DateTime(2026, 3, 29, 2, 0, 0), 60,
     "03:00:30", "03:00"},
    {"Autumn", DateTime(2026, 10, 25, 2, 58, 0), DateTime(2026, 10, 25, 3, 0, 0), -60,
     "02:00:30", "02:00"},
    {"NewYear", DateTime(2026, 12, 31, 23, 58, 0), DateTime(2027, 1, 1, 0, 0, 0), 0,
     "00:00:30", "00:00"},
};

class SummerTimeTest : public KitInputTest, public ::testing::WithParamInterface<Change> {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    clock.Set(GetParam().start);
    clock.ZoneChangeAt(GetParam().change, GetParam().minutes);
    GiveMinutes(60);
  }
};

TEST_P(SummerTimeTest, TheWallClockStepsButTheCallersMinutesDoNot) {
  clock.AdvanceSeconds(150);   // 2.5 minutes, across the change
  EXPECT_EQ(TimeText(), GetParam().shown_after_150s);
  CheckTimeLeft();
  EXPECT_EQ(DoorState.MinutesNow, 58);   // 57.5 rounds to the even 58
  clock.AdvanceSeconds(57 * 60 - 1);     // 59 min 29 s in all: 0.52 rounds to 1
  CheckTimeLeft();
  EXPECT_EQ(DoorState.MinutesNow, 1);
  clock.AdvanceSeconds(1);
  EXPECT_EQ(ExpectEnd([] { CheckTimeLeft(); }), 0);
  EXPECT_NE(ScreenText().find("Your Time Has Expired!"), std::string::npos);
}

TEST_P(SummerTimeTest, SilenceIsCountedInSecondsThatPassed) {
  clock.AdvanceSeconds(105);   // a key at 01:59:45 (02:59:45)
  KitState.LastKeySeconds = ElapsedSeconds();
  clock.AdvanceSeconds(30);
  CheckInactivity();
  clock.AdvanceSeconds(210);   // 240 s of silence: still on
  CheckInactivity();
  clock.AdvanceSeconds(1);
  EXPECT_EQ(ExpectEnd([] { CheckInactivity(); }), 0);
  EXPECT_NE(ScreenText().find("No Response In 4 Minutes!"), std::string::npos);
}

TEST_P(SummerTimeTest, TheSysopsTimeIsCreditedAsItPassed) {
  TimeCredit(1);
  clock.AdvanceSeconds(10 * 60);
  TimeCredit(0);
  EXPECT_EQ(DoorState.TimeAdjust, 10);
}

TEST_P(SummerTimeTest, APauseLastsItsSecondsAcrossTheChange) {
  clock.AdvanceSeconds(119);   // one second before the change
  const int64_t from = clock.MonotonicMs();
  Delay(2);
  const int64_t waited = clock.MonotonicMs() - from;
  EXPECT_GE(waited, 2000);
  EXPECT_LE(waited, 2050);
}

TEST_P(SummerTimeTest, TheStatusClockIsRedrawnAMinuteAfterItsLastDrawing) {
  KitState.StatusClockOn = 1;
  clock.AdvanceSeconds(90);   // 01:59:30 (02:59:30)
  RefreshStatusClock();       // starts the count
  clock.AdvanceSeconds(59);
  RefreshStatusClock();
  EXPECT_EQ(ScreenRowText(23).substr(74, 5), "     ");
  clock.AdvanceSeconds(1);
  RefreshStatusClock();
  EXPECT_EQ(ScreenRowText(23).substr(74, 5), GetParam().clock_drawn);
}

INSTANTIATE_TEST_SUITE_P(Changes, SummerTimeTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

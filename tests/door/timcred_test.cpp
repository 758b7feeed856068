// TIMCRED: the sysop's shell and chat are not charged to the caller.
#include "door/timcred.h"

#include <vector>

#include "door/door_state.h"
#include "door/gettime.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// Opens and closes uncharged periods with TimeCredit on a fake clock and checks the minutes added
// to TimeAdjust and the time left worked out from them. SetUp starts a call of 60 minutes at the
// current moment, and Credit runs one period from opening to closing.
class TimeCreditTest : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    DoorState.MinutesLeft = 60;
    DoorState.StartSeconds = ElapsedSeconds();
  }
  // An uncharged period of the given length.
  void Credit(int seconds) {
    TimeCredit(1);
    clock.AdvanceSeconds(seconds);
    TimeCredit(0);
  }
};

TEST_F(TimeCreditTest, CreditRoundsTheSumHalvesToEven) {
  struct Case {
    int16_t adjust_before;
    int seconds;
    int16_t adjust_after;
  };
  // The sum is rounded, not the credit alone: 1 + 1.5 gives 2.5 and so 2, where rounding first
  // would give 3. Likewise -5 + 1.5 is -3.5 and gives -4.
  const std::vector<Case> cases = {
      {0, 90, 2},   // 1.5 rounds to 2
      {1, 90, 2},   // 2.5 rounds to 2
      {0, 29, 0},   {0, 30, 0},  {0, 31, 1},   {0, 150, 2},  {0, 210, 4},
      {-5, 90, -4}, {3, 0, 3},   {0, 600, 10},
  };
  for (const Case& c : cases) {
    DoorState.TimeAdjust = c.adjust_before;
    Credit(c.seconds);
    EXPECT_EQ(DoorState.TimeAdjust, c.adjust_after) << c.adjust_before << " + " << c.seconds << " s";
  }
}

TEST_F(TimeCreditTest, OpeningAgainStartsThePeriodAgain) {
  TimeCredit(1);
  clock.AdvanceSeconds(300);
  TimeCredit(1);
  clock.AdvanceSeconds(120);
  TimeCredit(0);
  // Only the 120 seconds since the second opening count; the 300 before it are dropped.
  EXPECT_EQ(DoorState.TimeAdjust, 2);
}

TEST_F(TimeCreditTest, ClosingRecomputesTheMinutesLeftAtOnce) {
  // Five minutes left, six spent in the DOS shell: the caller keeps them.
  DoorState.MinutesLeft = 5;
  Credit(360);
  EXPECT_EQ(DoorState.TimeAdjust, 6);
  EXPECT_EQ(DoorState.NowSeconds, ElapsedSeconds());
  // 5 minutes - 6 elapsed + 6 credited = 5.
  EXPECT_EQ(DoorState.MinutesNow, 5);
}

TEST_F(TimeCreditTest, ClosingWithoutAnOpenPeriodCreditsNothing) {
  DoorState.TimeAdjust = 4;
  TimeCredit(0);
  EXPECT_EQ(DoorState.TimeAdjust, 4);
  // The time left is still recomputed: 60 + 4, with no time elapsed.
  EXPECT_EQ(DoorState.MinutesNow, 64);
}

TEST_F(TimeCreditTest, ModesOtherThanOneClose) {
  for (int16_t close_mode : {0, 2, -1}) {
    DoorState.TimeAdjust = 0;
    TimeCredit(1);
    clock.AdvanceSeconds(120);
    TimeCredit(close_mode);
    EXPECT_EQ(DoorState.TimeAdjust, 2) << close_mode;
  }
}

}  // namespace

// The waits end the door once SIGTERM or SIGHUP has come, through the hook the
// door library sets.
#include "dev/termination.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "dev/console.h"
#include "dev/serial.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

// Runs the idle wait and the termination check against a fake stop service that can report a
// SIGTERM or SIGHUP. The throwing hook leaves by an exception, so a test sees that control went
// through it and can still go on, and the shared counter tells how often a hook was entered. Where
// the program itself has to end, ExpectEnd runs the call and gives back the exit status.
struct HookTaken {};
int hook_calls = 0;
[[noreturn]] void ThrowingHook() {
  ++hook_calls;
  throw HookTaken{};
}
// A hook that wrongly comes back.
void ReturningHook() { ++hook_calls; }

class TerminationTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    ComState = ComStateRecord();
    hook_calls = 0;
  }
  void TearDown() override {
    // The hook is set outside the fixture's objects, so it is cleared here before the next test.
    SetTerminationHook(nullptr);
    FakePlatformTest::TearDown();
  }
};

TEST_F(TerminationTest, WithoutASignalTheIdleWaitJustWaits) {
  SetTerminationHook(ThrowingHook);
  IdleWaitForInput();
  CheckTermination();
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(TerminationTest, BeforeTheStopServiceIsThereTheWaitJustWaits) {
  SetTerminationHook(ThrowingHook);
  Sys.stop = nullptr;
  IdleWaitForInput();
  CheckTermination();
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(TerminationTest, TheIdleWaitAfterASignalEndsTheDoorThroughTheHook) {
  SetTerminationHook(ThrowingHook);
  stop.Ask(SIGTERM);
  EXPECT_THROW(IdleWaitForInput(), HookTaken);
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(TerminationTest, WithoutAHookTheProgramEndsWithStatusOne) {
  SetTerminationHook(nullptr);
  stop.Ask(SIGHUP);
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(); }), 1);
}

TEST_F(TerminationTest, AHookThatComesBackStillEndsTheProgram) {
  SetTerminationHook(ReturningHook);
  stop.Ask(SIGTERM);
  EXPECT_EQ(ExpectEnd([] { CheckTermination(); }), 1);
  // One call, not zero: the hook ran first and the status of 1 came after its return.
  EXPECT_EQ(hook_calls, 1);
}

}  // namespace

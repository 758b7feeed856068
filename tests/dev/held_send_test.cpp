// A send the caller does not take: the driver keeps the door's other duties
// going (the held hook), ends the call when the carrier goes or when the
// caller has taken no byte for four minutes, and drops the rest once the door
// is told to stop.
#include <signal.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dev/serial.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

constexpr int kGoneStatus = 9;

class HeldSendTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    ComState = ComStateRecord();
    // The hooks carry the fixture: what they count is this test's alone.
    SetCarrierLostHook([this] {
      ++carrier_hooks;
      EndProgram(kGoneStatus);
    });
    SetSendHeldHook([this] {
      ++held_hooks;
      if (held_action) held_action();
    });
    ASSERT_EQ(ComOpen(0, 2400), 0);
    ASSERT_EQ(ComSetLine(0, 8), 0);
  }
  void TearDown() override {
    ComClose();
    SetCarrierLostHook(nullptr);
    SetSendHeldHook(nullptr);
    FakePlatformTest::TearDown();
  }
  int carrier_hooks = 0;
  int held_hooks = 0;
  // What the held hook does besides counting; set by each test.
  std::function<void()> held_action;
};

const std::string kText = "0123456789ABCDEFGHIJ";

TEST_F(HeldSendTest, ALineThatTakesEverythingNeverHolds) {
  ComSendString(kText);
  EXPECT_EQ(serial.sent, kText);
  EXPECT_EQ(held_hooks, 0);
  EXPECT_EQ(clock.ElapsedMs(), 0);
}

TEST_F(HeldSendTest, TheHookRunsEverySecondUntilTheCallerReadsAgain) {
  serial.room = 5;
  At(30000, [this] { serial.room = SIZE_MAX; });   // the caller reads again after 30 s
  ComSendString(kText);
  EXPECT_EQ(serial.sent, kText);
  EXPECT_EQ(held_hooks, 30);
  EXPECT_EQ(carrier_hooks, 0);
}

// On a clock that a test runs faster, a hold is the real share of the
// door's second: the hook still runs once a second of the door's clock.
TEST_F(HeldSendTest, OnAFasterClockTheHookStillRunsEverySecondOfTheDoorsClock) {
  clock.pace = 10;
  serial.room = 5;
  At(30000, [this] { serial.room = SIZE_MAX; });
  ComSendString(kText);
  EXPECT_EQ(serial.sent, kText);
  EXPECT_EQ(held_hooks, 30);
}

TEST_F(HeldSendTest, ACallerWhoTakesNoByteForFourMinutesIsGone) {
  serial.room = 5;
  EXPECT_EQ(ExpectEnd([] { ComSendString(kText); }), kGoneStatus);
  EXPECT_EQ(carrier_hooks, 1);
  EXPECT_EQ(clock.ElapsedMs(), kStalledCallerMs);
  EXPECT_EQ(held_hooks, kStalledCallerMs / 1000 - 1);
  EXPECT_EQ(serial.sent, kText.substr(0, 5));
}

TEST_F(HeldSendTest, ACallerWhoTakesAByteNowAndThenIsNotGone) {
  // One byte every 200 s: far slower than any caller reads, and never 240 s
  // without a byte.
  serial.room = 0;
  serial.on_hold = [this] {
    if (clock.ElapsedMs() % 200000 == 0) serial.room = 1;
  };
  ComSendString(kText.substr(0, 4));
  EXPECT_EQ(serial.sent, kText.substr(0, 4));
  EXPECT_EQ(carrier_hooks, 0);
  EXPECT_GT(clock.ElapsedMs(), kStalledCallerMs);
}

TEST_F(HeldSendTest, ACarrierLostWhileHeldEndsTheCall) {
  serial.room = 5;
  At(10000, [this] { serial.carrier = false; });
  EXPECT_EQ(ExpectEnd([] { ComSendString(kText); }), kGoneStatus);
  EXPECT_EQ(carrier_hooks, 1);
  EXPECT_EQ(clock.ElapsedMs(), 10000);
}

TEST_F(HeldSendTest, OnceTheDoorIsToldToStopTheRestIsDropped) {
  serial.room = 5;
  At(3000, [this] { stop.Ask(SIGTERM); });
  ComSendString(kText);
  EXPECT_EQ(serial.sent, kText.substr(0, 5));
  EXPECT_EQ(clock.ElapsedMs(), 3000);
  EXPECT_EQ(carrier_hooks, 0);
  // Later sends do not wait either.
  ComSendString(kText);
  EXPECT_EQ(serial.sent, kText.substr(0, 5));
  EXPECT_EQ(clock.ElapsedMs(), 3000);
}

TEST_F(HeldSendTest, WhatTheHookSendsItselfDoesNotWait) {
  serial.room = 5;
  held_action = [] {
    ComSendString("hook");
    EndProgram(3);   // as the sysop's F8 ends the call
  };
  EXPECT_EQ(ExpectEnd([] { ComSendString(kText); }), 3);
  EXPECT_EQ(held_hooks, 1);   // not once more from inside itself
  EXPECT_EQ(clock.ElapsedMs(), 1000);
  EXPECT_EQ(serial.sent, kText.substr(0, 5));
}

TEST_F(HeldSendTest, AByteSentAloneIsHeldTheSameWay) {
  serial.room = 0;
  EXPECT_EQ(ExpectEnd([] { ComSendByte('x'); }), kGoneStatus);
  EXPECT_EQ(clock.ElapsedMs(), kStalledCallerMs);
}

}  // namespace

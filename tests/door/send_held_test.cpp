// A caller who stops reading: while a send is held back the sysop's F8 and
// time keys, the end of the caller's time and the four-minute rule still act.
#include <gtest/gtest.h>

#include <string>

#include "door/carrier.h"
#include "door/doorkit.h"
#include "tests/door/kit_input_fixture.h"

namespace {

class SendHeldTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    SetCarrierLostHook(CarrierLost);
    SetSendHeldHook(WhileSendHeld);
    OpenLine();
    serial.room = 100;   // the caller takes the first 100 bytes, then nothing
  }
  void TearDown() override {
    SetCarrierLostHook(nullptr);
    SetSendHeldHook(nullptr);
    KitInputTest::TearDown();
  }
  // A listing far longer than the line takes.
  static std::string Listing() { return std::string(5000, 'x'); }
};

TEST_F(SendHeldTest, TheSysopsF8EndsTheCall) {
  At(5000, [this] { keyboard.PushScan(66); });
  EXPECT_EQ(ExpectEnd([] { DoorPrint(Listing()); }), 0);
  EXPECT_NE(ScreenText().find("Returning You To The BBS"), std::string::npos);
  EXPECT_FALSE(serial.open);   // given back to the BBS
  EXPECT_LT(clock.ElapsedMs(), 10000);
}

TEST_F(SendHeldTest, TheEndOfTheCallersTimeEndsTheCall) {
  GiveMinutes(2);
  KitState.TimeWarning = 2;
  EXPECT_EQ(ExpectEnd([] { DoorPrint(Listing()); }), 0);
  EXPECT_NE(ScreenText().find("Your Time Has Expired!"), std::string::npos);
  EXPECT_LE(DoorState.MinutesNow, 0);
  // By the door's count of minutes, long before the four-minute rule.
  EXPECT_GT(clock.ElapsedMs(), 60000);
  EXPECT_LT(clock.ElapsedMs(), 125000);
}

TEST_F(SendHeldTest, ACallerWhoTakesNothingForFourMinutesIsLost) {
  EXPECT_EQ(ExpectEnd([] { DoorPrint(Listing()); }), 0);
  EXPECT_NE(ScreenText().find("Lost Carrier!"), std::string::npos);
  EXPECT_EQ(serial.sent.size(), 100u);   // the message is the sysop's alone
  EXPECT_GE(clock.ElapsedMs(), kStalledCallerMs);
  EXPECT_LT(clock.ElapsedMs(), kStalledCallerMs + 1000);
}

TEST_F(SendHeldTest, TimeKeysActAndKeysThatNeedTheCallerAreDropped) {
  At(3000, [this] {
    keyboard.PushScan(72);   // Up: five minutes more
    keyboard.PushScan(63);   // F5: the shell
    keyboard.PushChar('y');
  });
  At(8000, [this] { serial.room = SIZE_MAX; });   // the caller reads again
  DoorPrint(Listing());
  EXPECT_EQ(serial.sent, Listing());
  EXPECT_EQ(DoorState.TimeAdjust, 5);
  EXPECT_EQ(interpreter.shells, 0);
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_TRUE(serial.open);
}

}  // namespace

// LEAVE and CARRIER: the two ways out that end the program with status 0.
#include "door/leave.h"

#include <gtest/gtest.h>

#include <string>

#include "door/carrier.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// Checks that both exits, LeaveDoor and CarrierLost, end the program with status 0. Each test
// starts in local mode or calls OpenLine, runs the exit inside ExpectEnd, which hands back the
// status, and then reads the port, the screen and the clock. LeaveDoor says its farewell before it
// gives the line back, while CarrierLost writes to the local screen alone.
class LeaveTest : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    DoorState.BbsName = "The Tape Vault";
  }
  const std::string farewell = "\r\n\r\nReturning to The Tape Vault.\r\n";
};

TEST_F(LeaveTest, LocalModeShowsTheFarewellAndKeepsThePortAlone) {
  DoorState.AnsiMode = 1;
  Screen.row = 5;
  Screen.col = 7;
  EXPECT_EQ(ExpectEnd([] { LeaveDoor(); }), 0);
  // The farewell opens with two line ends, so from row 5, column 7 its 28 characters of text land
  // on row 7 from column 0.
  EXPECT_EQ(RowStart(7, 28), "Returning to The Tape Vault.");
  EXPECT_EQ(serial.closes, 0);
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(Screen.row, 0);
  EXPECT_EQ(Screen.col, 0);
  EXPECT_EQ(Screen.attr, 14);
  EXPECT_GE(clock.ElapsedMs(), 1000);
}

TEST_F(LeaveTest, CallerGetsColourAndFarewellBeforeTheWaitAndTheRelease) {
  OpenLine();
  DoorState.AnsiMode = 1;
  std::string sent_during_wait;
  bool open_during_wait = false;
  // Runs at 500 ms, inside the pause of at least 1000 ms, and so catches the state between
  // farewell and release. Checks made after the end could not prove that order.
  At(500, [&] {
    sent_during_wait = serial.sent;
    open_during_wait = serial.open;
  });
  EXPECT_EQ(ExpectEnd([] { LeaveDoor(); }), 0);
  EXPECT_EQ(sent_during_wait, "\x1b[0;1;33m" + farewell);
  EXPECT_TRUE(open_during_wait);
  EXPECT_EQ(serial.sent, "\x1b[0;1;33m" + farewell);
  EXPECT_FALSE(serial.open);
  EXPECT_EQ(serial.closes, 1);
}

TEST_F(LeaveTest, PlainCallerGetsNoColour) {
  OpenLine();
  DoorState.AnsiMode = 0;
  EXPECT_EQ(ExpectEnd([] { LeaveDoor(); }), 0);
  EXPECT_EQ(serial.sent, farewell);
}

TEST_F(LeaveTest, ClosesTheFilesTheDoorHolds) {
  DosTextFile log;
  log.Append(dir + "/ACTIVITY.LOG");
  ASSERT_TRUE(log.IsOpen());
  EXPECT_EQ(ExpectEnd([] { LeaveDoor(); }), 0);
  EXPECT_FALSE(log.IsOpen());
}

class CarrierTest : public DoorLibTest {};

TEST_F(CarrierTest, MessageOnTheLocalScreenOnly) {
  OpenLine();
  EXPECT_EQ(ExpectEnd([] { CarrierLost(); }), 0);
  EXPECT_EQ(RowStart(2, 14), "Lost Carrier! ");
  EXPECT_EQ(Screen.row, 4);
  EXPECT_EQ(Screen.col, 0);
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(DoorState.LocalMode, 1);
  EXPECT_FALSE(serial.open);
  EXPECT_EQ(serial.closes, 1);
}

TEST_F(CarrierTest, HangUpDuringOutputEndsWithoutTheFarewell) {
  OpenLine();
  SetCarrierLostHook(CarrierLost);   // as InitDoor hooks it
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { DoorPrint("Line one of files.bbs\r\n"); }), 0);
  // The printed line leaves the cursor on row 1 and the message opens with two line ends, hence
  // row 3 here and row 2 in the direct call above.
  EXPECT_EQ(RowStart(3, 13), "Lost Carrier!");
  EXPECT_EQ(serial.sent.find("Returning"), std::string::npos);
  EXPECT_EQ(end.ends, 1);
}

}  // namespace

// The door stopped by the system (SIGTERM, SIGHUP): a local message, the port
// released with the caller still on line, the files closed, status 1.
#include "door/stopped.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "dev/termination.h"
#include "door/initdoor.h"
#include "tests/door/door_lib_fixture.h"

namespace {

const std::string kMessage = "Door stopped by the system.";

class StoppedTest : public DoorLibTest {
 protected:
  void TearDown() override {
    SetTerminationHook(nullptr);
    DoorLibTest::TearDown();
  }
};

TEST_F(StoppedTest, TheCallerHearsNothingThePortIsReleasedAndTheStatusIsOne) {
  OpenLine();
  DoorState.MoreEnabled = 1;
  DoorState.PageLength = 1;   // the message must not wait at a MORE prompt
  EXPECT_EQ(ExpectEnd([] { StoppedBySystem(); }), 1);
  EXPECT_EQ(RowStart(2, kMessage.size()), kMessage);
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_FALSE(serial.open);
  EXPECT_EQ(serial.closes, 1);
  EXPECT_EQ(DoorState.LocalMode, 1);
}

TEST_F(StoppedTest, LocalModeLeavesThePortAlone) {
  EXPECT_EQ(ExpectEnd([] { StoppedBySystem(); }), 1);
  EXPECT_EQ(RowStart(2, kMessage.size()), kMessage);
  EXPECT_EQ(serial.closes, 0);
}

TEST_F(StoppedTest, ClosesTheFilesTheDoorHolds) {
  DosTextFile log;
  log.Append(dir + "/ACTIVITY.LOG");
  ASSERT_TRUE(log.IsOpen());
  EXPECT_EQ(ExpectEnd([] { StoppedBySystem(); }), 1);
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(StoppedTest, AfterInitDoorASignalEndsTheDoorAtItsNextWait) {
  MarkLocked();
  auto lines = DropLines();
  lines[0] = "COM0:";
  WriteDropFile(lines);
  InitDoor();
  IdleWaitForInput();   // nothing asked yet: just a wait
  stop.Ask(SIGTERM);
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(); }), 1);
  bool shown = false;
  for (int row = 0; row < 23; ++row) shown = shown || Row(row).rfind(kMessage, 0) == 0;
  EXPECT_TRUE(shown);
}

}  // namespace

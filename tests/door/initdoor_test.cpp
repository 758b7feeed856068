// INITDOOR: the start-up order, its messages and the port it opens.
#include "door/initdoor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "door/access.h"
#include "door/doorkit.h"
#include "door/gettime.h"
#include "platform/failure_report.h"
#include "platform/linux/factories.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// Each test writes a DOOR.SYS into the scratch directory, runs InitDoor on it and checks what that
// leaves in the shared state: DoorState, KitState, the local screen, the fake serial line and the
// fake monitor. StartWith joins the writing and the run; tests that need a file of another length
// or an odd directory call InitDoor themselves. A start-up that fails shows in two ways: ExpectEnd
// gives the exit code of an orderly end, ErrorNumber the DosError thrown by the error exit. Fakes
// must be set up before StartWith, since the port and the monitor are started inside it.
class InitDoorTest : public DoorLibTest {
 protected:
  // A newline stands between rows, so a search in the result does not find a text that wraps from
  // one row to the next.
  std::string AllRows() {
    std::string text;
    for (int row = 0; row < 25; ++row) text += Row(row) + "\n";
    return text;
  }
  void SetUp() override {
    DoorLibTest::SetUp();
    // The marker goes into main_dir, which the base SetUp has to create first.
    MarkLocked();
  }
  // The drop file with line 1 and line 5 as given, then InitDoor.
  void StartWith(const std::string& line1, const std::string& line5 = "N",
                 const std::string& line20 = "GR") {
    auto lines = DropLines();
    lines[0] = line1;
    lines[4] = line5;
    lines[19] = line20;
    // This also points DoorState.DropDir at the scratch directory, where InitDoor then looks.
    WriteDropFile(lines);
    InitDoor();
  }
  void ExpectPortMessage() {
    const std::string text = "Could Not Initialize Communications Port";
    EXPECT_EQ(RowStart(2, text.size()), text);
    EXPECT_EQ(DoorState.LocalMode, 1);
    EXPECT_EQ(serial.sent, "");
  }
};

TEST_F(InitDoorTest, LocalModeOpensNoPortAndSendsNothing) {
  // Non-zero counters and stray characters are planted first; otherwise the checks below could not
  // tell a reset from a value that was zero or blank all along.
  DoorState.LineCount = 9;
  KitState.TimeWarning = 2;
  Screen.cell[10][10].ch = 'x';
  Screen.cell[24][5].ch = 'x';
  StartWith("COM0:");
  EXPECT_EQ(DoorState.LocalMode, 1);
  // Ports count from 0 (COM1 is 0, COM2 is 1), so -1 stands for no port opened.
  EXPECT_EQ(serial.opened_port, -1);
  EXPECT_FALSE(serial.open);
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(DoorState.LineCount, 0);
  EXPECT_EQ(KitState.TimeWarning, 0);
  // The window is cleared and the cursor home; the status rows are drawn.
  EXPECT_EQ(Row(10), std::string(80, ' '));
  EXPECT_EQ(Screen.row, 0);
  EXPECT_EQ(Screen.col, 0);
  EXPECT_EQ(Row(23).substr(0, 21), " 3 (Local) JOHN SMITH");
  EXPECT_EQ(Screen.cell[24][5].attr, 0x70);
  EXPECT_EQ(KitState.StatusClockOn, 1);
  EXPECT_EQ(Screen.cursor_type, 0x0607);
}

TEST_F(InitDoorTest, BuildsTheLibraryTextsAndClocks) {
  clock.AdvanceSeconds(7 * 60 + 9);   // 10:07:09
  StartWith("COM0:");
  EXPECT_EQ(DoorState.Crlf, "\r\n");
  EXPECT_EQ(KitState.ExpiredMessage, "\r\n\r\nYour Time Has Expired!\r\n");
  EXPECT_EQ(KitState.WarnMessage, "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
  EXPECT_EQ(KitState.ClearSequence, "\x1b[2J");
  EXPECT_EQ(DoorState.StartSeconds, ElapsedSeconds());
  EXPECT_EQ(DoorState.NowSeconds, DoorState.StartSeconds);
  EXPECT_EQ(KitState.StartTimeText, "10:07");
  // Twelve columns hold two five-character times with two blanks between. Both read 10:07 because
  // the call has only just begun, and the nine seconds are dropped.
  EXPECT_EQ(Row(23).substr(67, 12), "10:07  10:07");
}

TEST_F(InitDoorTest, CallerOnCom2GetsThePortAndOneClear) {
  StartWith("COM2:", "N", "GR");
  EXPECT_EQ(DoorState.LocalMode, 0);
  EXPECT_EQ(serial.opened_port, 1);
  EXPECT_TRUE(serial.open);
  EXPECT_EQ(serial.settings.speed, 2400);
  EXPECT_EQ(serial.settings.data_bits, 8);
  EXPECT_EQ(serial.settings.parity, 0);
  EXPECT_EQ(serial.settings.stop_bits, 1);
  // The yellow went out before the port was open: only the clear follows.
  EXPECT_EQ(serial.sent, "\x1b[2J");
}

TEST_F(InitDoorTest, MonitorListensAsTheDropFilesNodeWithTheCallersDetails) {
  StartWith("COM2:");
  ASSERT_EQ(monitor.listened, std::vector<int>{3});
  ASSERT_FALSE(monitor.reports.empty());
  const NodeReport& r = monitor.reports.back();
  EXPECT_EQ(r.node, 3);
  EXPECT_EQ(r.caller, "JOHN SMITH");
  EXPECT_EQ(r.speed, "2400");
}

TEST_F(InitDoorTest, NodeRunningAlreadyEndsBeforeThePortOpens) {
  // The monitor starts before the port is opened, so a node that is already running ends the door
  // without touching the line.
  monitor.listen_result = Monitor::Start::kNodeRunning;
  EXPECT_EQ(ExpectEnd([&] { StartWith("COM2:"); }), 1);
  EXPECT_EQ(serial.opened_port, -1);
  EXPECT_EQ(serial.sent_count, 0u);
  const std::string text = "Could Not Start The Sysop's Monitor";
  EXPECT_EQ(RowStart(2, text.size()), text);
  const std::string cause = "lumodisk: " + monitor.listen_error;
  EXPECT_EQ(RowStart(3, cause.size()), cause);
  EXPECT_EQ(ExitReport(), text + "\n" + cause + "\n");
}

TEST_F(InitDoorTest, MonitorThatCannotListenLeavesTheCallToGoOn) {
  // Unlike kNodeRunning, this result does not end the door: the failure goes to the log and the
  // exit report, and the port still opens.
  monitor.listen_result = Monitor::Start::kNoPlace;
  monitor.listen_error =
      "no folder for the monitor (/tmp/lumodisk-1000: the folder belongs to another user)";
  const std::string log = main_dir + "/diag.log";
  std::string error;
  std::unique_ptr<DiagnosticLog> file_log(NewLinuxDiagnosticLog(log, &error));
  ASSERT_NE(file_log, nullptr) << error;
  Sys.log = file_log.get();
  StartWith("COM2:");
  // The fake log goes back in before file_log is destroyed, or Sys.log would point at a dead
  // object. The file is read only after that.
  Sys.log = &diagnostics;
  file_log.reset();
  EXPECT_EQ(serial.opened_port, 1);  // the caller is served
  EXPECT_EQ(DoorState.LocalMode, 0);
  EXPECT_EQ(Row(2).find("Could Not Start"), std::string::npos);
  EXPECT_EQ(ExitReport(), "lumodisk: the monitor did not listen during this call: " +
                              monitor.listen_error + "\n");
  std::FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  EXPECT_NE(std::string(line).find("monitor: not listening: " + monitor.listen_error),
            std::string::npos)
      << line;
}

TEST_F(InitDoorTest, NodeTheDropFileDoesNotVouchForHasNoMonitor) {
  auto lines = DropLines(35);   // no record-locking line, and no marker file
  std::remove((main_dir + "/DUMMYLOK.DAT").c_str());
  WriteDropFile(lines);
  InitDoor();
  EXPECT_EQ(DoorState.NodeNumber, 0);
  EXPECT_TRUE(monitor.listened.empty());
}

TEST_F(InitDoorTest, PlainCallerIsClearedWithAFormFeed) {
  StartWith("COM1:", "Y", "NG");
  EXPECT_EQ(serial.opened_port, 0);
  EXPECT_EQ(serial.settings.speed, 19200);
  EXPECT_EQ(serial.sent, "\x0c");
}

TEST_F(InitDoorTest, Com3EndsWithThePortMessage) {
  EXPECT_EQ(ExpectEnd([&] { StartWith("COM3:"); }), 1);
  ExpectPortMessage();
  EXPECT_FALSE(serial.open);
}

TEST_F(InitDoorTest, SpeedsTheDriverRefusesEndWithThePortMessage) {
  for (const char* speed : {"0", "-2400"}) {
    SCOPED_TRACE(speed);
    // SetUp runs once per test, not per pass. Without these resets the message left by the first
    // speed would satisfy the checks for the second.
    Screen = TextScreen();
    serial = FakeSerialLine();
    ResetDoorState();
    DoorState.LocalMode = 1;   // as ReadDoorConfig leaves it
    EXPECT_EQ(ExpectEnd([&] { StartWith("COM2:", speed); }), 1);
    ExpectPortMessage();
    EXPECT_FALSE(serial.open);
  }
}

// Telnet nodes write 115200 and more; the line takes the speed as given
// (the 8250's 16-bit speed would have wrapped 67936 round to 2400).
TEST_F(InitDoorTest, SpeedsPastTheModemsReachTheLineAsGiven) {
  for (long speed : {57600L, 67936L, 115200L, 230400L, 4000000L}) {
    SCOPED_TRACE(speed);
    Screen = TextScreen();
    serial = FakeSerialLine();
    ResetDoorState();
    DoorState.LocalMode = 1;
    StartWith("COM2:", std::to_string(speed));
    EXPECT_TRUE(serial.open);
    EXPECT_EQ(serial.settings.speed, speed);
    EXPECT_EQ(AllRows().find("not available"), std::string::npos);
    ComClose();
  }
}

TEST_F(InitDoorTest, APortWithoutTheSpeedTellsTheSysopWhichItUses) {
  // The fake reports 9600 in use whatever is asked for; settings.speed below still holds the
  // requested 14400.
  serial.speed_in_use = 9600;
  const std::string note = "Line speed 14400 is not available on this port: using 9600";
  const std::string log = main_dir + "/diag.log";
  std::string error;
  std::unique_ptr<DiagnosticLog> file_log(NewLinuxDiagnosticLog(log, &error));
  ASSERT_NE(file_log, nullptr) << error;
  Sys.log = file_log.get();
  StartWith("COM1:", "14400");
  Sys.log = &diagnostics;
  file_log.reset();
  EXPECT_EQ(serial.settings.speed, 14400);
  EXPECT_NE(ExitReport().find("lumodisk: " + note + "\n"), std::string::npos);
  std::FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string logged;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) logged += line;
  std::fclose(f);
  EXPECT_NE(logged.find("line: " + note), std::string::npos) << logged;
  // Shown when the caller's first screen has been drawn, on the local one.
  ClearLocalScreen();
  ShowLineSpeedNote();
  EXPECT_NE(AllRows().find(note), std::string::npos);
  EXPECT_EQ(serial.sent.find("not available"), std::string::npos);   // never to the caller
  EXPECT_EQ(DoorState.LocalMode, 0);
}

TEST_F(InitDoorTest, DeviceThatWillNotOpenEndsWithThePortMessage) {
  serial.open_result = false;
  EXPECT_EQ(ExpectEnd([&] { StartWith("COM1:"); }), 1);
  ExpectPortMessage();
}

TEST_F(InitDoorTest, LineSettingsRefusedReleaseThePort) {
  // Here the port opens and only the settings fail, so InitDoor has to close it again before
  // ending.
  serial.apply_result = false;
  EXPECT_EQ(ExpectEnd([&] { StartWith("COM2:"); }), 1);
  ExpectPortMessage();
  EXPECT_FALSE(serial.open);
  EXPECT_GE(serial.closes, 1);
}

TEST_F(InitDoorTest, MissingDropFileEndsAtOnceOnTheLocalScreen) {
  DoorState.DropDir = dir + "/nowhere";
  EXPECT_EQ(ExpectEnd([&] { InitDoor(); }), 1);
  const std::string text = "Could Not Read DOOR.SYS";
  // The extra blank proves that nothing follows the message on its row.
  EXPECT_EQ(RowStart(2, text.size() + 1), text + " ");
  // The line under it says what is wrong, and only on the sysop's screen.
  const std::string cause = "lumodisk: " + dir + "/nowhere\\DOOR.SYS: no such folder " + dir +
                            "/nowhere (LUMODISK.CNF line 1)";
  std::string shown;
  // The scratch path's length varies, so the row count is rounded up: a cause of 100 characters
  // gives 179 / 80 = 2 rows.
  for (int row = 3; row < 3 + static_cast<int>(cause.size() + 79) / 80; ++row) shown += Row(row);
  EXPECT_EQ(shown.substr(0, cause.size()), cause);
  EXPECT_EQ(ExitReport(), "Could Not Read DOOR.SYS\n" + cause + "\n");
  EXPECT_EQ(clock.ElapsedMs(), 0);
  EXPECT_EQ(serial.opened_port, -1);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(InitDoorTest, ShortDropFileTakesTheErrorExit) {
  WriteDropFile(DropLines(34));
  EXPECT_EQ(ErrorNumber([&] { InitDoor(); }), DosError::kReadPastEnd);
  EXPECT_FALSE(serial.open);
}

// A DOOR32.SYS saved as DOOR.SYS: the cause says what it looks like.
TEST_F(InitDoorTest, ADoor32SysUnderDoorSysNameSaysWhatItIs) {
  WriteDropFile({"2", "5", "38400", "Some BBS", "1", "Jane", "jane", "50", "60", "1", "1"});
  // The error is the same as for any short file; only the cause text differs.
  EXPECT_EQ(ErrorNumber([&] { InitDoor(); }), DosError::kReadPastEnd);
  EXPECT_EQ(FailureCause(), "DOOR.SYS: ends after line 11 in " + dir +
                                " (11 lines; a DOOR.SYS has 35 or more: is this a DOOR32.SYS? "
                                "use --dropfile)");
}

TEST_F(InitDoorTest, ShortDropFileAndNumberTooLargeNameTheLine) {
  WriteDropFile(DropLines(34));
  EXPECT_EQ(ErrorNumber([&] { InitDoor(); }), DosError::kReadPastEnd);
  EXPECT_EQ(FailureCause(),
            "DOOR.SYS: ends after line 34 in " + dir + " (34 lines; a DOOR.SYS has 35 or more)");
  auto lines = DropLines();
  lines[18] = "99999";   // minutes left, a 16-bit field
  WriteDropFile(lines);
  EXPECT_EQ(ErrorNumber([&] { InitDoor(); }), DosError::kOverflow);
  EXPECT_EQ(FailureCause(),
            "DOOR.SYS line 19: \"99999\" is not a number from -32768 to 32767");
}

TEST_F(InitDoorTest, HangUpAfterStartUpEndsThroughCarrierLost) {
  StartWith("COM2:");
  serial.sent.clear();
  serial.carrier = false;
  // The lost carrier is noticed while printing, and the exit code is 0, where a failed start-up
  // gives 1.
  EXPECT_EQ(ExpectEnd([&] { PrintLine("Area C", 0, 1); }), 0);
  EXPECT_EQ(DoorState.LocalMode, 1);
  EXPECT_EQ(serial.sent.find("Returning to"), std::string::npos);
  bool found = false;
  // The message may stand on any row above the two status rows; rfind with position 0 tests
  // whether the row starts with it.
  for (int row = 0; row < 23; ++row) found = found || Row(row).rfind("Lost Carrier!", 0) == 0;
  EXPECT_TRUE(found);
}

TEST_F(InitDoorTest, BreakHandlerLeavesTheDoorRunning) {
  StartWith("COM2:");
  TextScreen before = Screen;
  BreakHandler();
  // Comparing the whole struct covers the cursor's place and shape as well as the cells.
  EXPECT_EQ(std::memcmp(&before, &Screen, sizeof Screen), 0);
  EXPECT_TRUE(serial.open);
  EXPECT_EQ(end.ends, 0);
}

}  // namespace

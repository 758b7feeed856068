// DOOR32.SYS and the drop file named on the command line: told apart from
// DOOR.SYS by line 1, read with CR LF or LF, its faults named by line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/access.h"
#include "platform/failure_report.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// One line per element in file order, so line n is element n - 1. No two values are alike, so a
// field taken from the wrong line fails its check.
std::vector<std::string> Door32Lines() {
  return {"2", "5", "115200", "Some BBS", "17", "Jane Caller", "jane", "30", "45", "1", "4"};
}

// Host outlives a test, so it is reset on both sides: a sysop name set in one test would otherwise
// turn up in the next. The failure cause is cleared for the same reason.
class Door32Test : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    Host = HostConfig();
  }
  void TearDown() override {
    Host = HostConfig();
    ClearFailure();
    DoorLibTest::TearDown();
  }
  // Writes the lines as the named drop file and reads it.
  int16_t ReadAs(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
    // Every line gets the ending, the last one too. Setting DropFile makes ReadDropFile take this
    // path; the return is 0 for a good file and 1 for a refused one.
    std::string bytes;
    for (const auto& l : lines) bytes += l + eol;
    WriteFile(dir + "/DOOR32.SYS", bytes);
    DoorState.DropFile = dir + "/DOOR32.SYS";
    return ReadDropFile();
  }
};

TEST_F(Door32Test, EveryFieldWithCrLfAndWithLf) {
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol.size());
    // Without this reset the LF pass could succeed on values left by the CR LF pass.
    ResetDoorState();
    Host.sysop = "Jo Sysop";
    ASSERT_EQ(ReadAs(Door32Lines(), eol), 0);
    const auto& d = DoorState;
    EXPECT_EQ(d.Door32, 1);
    EXPECT_EQ(d.ComPort, 1);
    EXPECT_EQ(d.LocalMode, 0);
    EXPECT_EQ(d.BaudRate, 115200);
    EXPECT_EQ(d.PortSpeed, 115200);
    EXPECT_EQ(d.UserName, "Jane Caller");   // the real name, not the alias
    EXPECT_EQ(d.CallingFrom, "");
    EXPECT_EQ(d.SecurityLevel, 30);
    EXPECT_EQ(d.MinutesLeft, 45);
    EXPECT_EQ(d.AnsiMode, 1);
    EXPECT_EQ(d.NodeNumber, 4);
    // None of the eleven lines gives a page length, so 24 is set without the file, just as the
    // sysop's name comes from Host.
    EXPECT_EQ(d.PageLength, 24);
    EXPECT_EQ(d.Password, "");
    EXPECT_EQ(d.HomePhone, "");
    EXPECT_EQ(d.SysopName, "Jo Sysop");
  }
}

TEST_F(Door32Test, CommTypesEmulationAndTheNode) {
  struct Case {
    size_t line;
    std::string text;
    int16_t node_option;
    int16_t local, ansi, node;
  };
  const std::vector<Case> cases = {
      {1, "0", 0, 1, 1, 4},  {1, "1", 0, 0, 1, 4},  {1, "2", 0, 0, 1, 4},
      {10, "0", 0, 0, 0, 4}, {10, "3", 0, 0, 1, 4},
      {11, "", 0, 0, 1, 1},  {11, "", 7, 0, 1, 7},  {11, "9", 7, 0, 1, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"");
    ResetDoorState();
    DoorState.NodeOption = c.node_option;
    auto lines = Door32Lines();
    lines[c.line - 1] = c.text;
    ASSERT_EQ(ReadAs(lines), 0);
    EXPECT_EQ(DoorState.LocalMode, c.local);
    EXPECT_EQ(DoorState.AnsiMode, c.ansi);
    EXPECT_EQ(DoorState.NodeNumber, c.node);
  }
  // Ten lines: no node line at all.
  ResetDoorState();
  // The last case left NodeOption at 7, so the 1 expected below also needs the reset to have
  // cleared it.
  auto ten = Door32Lines();
  ten.pop_back();
  ASSERT_EQ(ReadAs(ten), 0);
  EXPECT_EQ(DoorState.NodeNumber, 1);
}

TEST_F(Door32Test, FaultsAreNamedByLine) {
  struct Case {
    size_t line;          // 0: the file cut to `cut` lines
    std::string text;
    size_t cut;
    std::string note;
  };
  const std::vector<Case> cases = {
      {1, "3", 0, "line 1: 3: unknown comm type (0 local, 1 serial, 2 telnet)"},
      {1, "-1", 0, "line 1: -1: unknown comm type (0 local, 1 serial, 2 telnet)"},
      {2, "socket", 0, "line 2: socket: not a number"},
      {3, "fast", 0, "line 3: fast: not a number"},
      {9, "99999", 0, "line 9: 99999: out of range (-32768 to 32767)"},
      {11, "0", 0, "line 11: 0: out of range (1 to 32767)"},
      {0, "", 6, "line 7: missing: the file ends after 6 lines (DOOR32.SYS has 10 or 11)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ResetDoorState();
    auto lines = Door32Lines();
    // The test for 0 matters: line is unsigned, so 0 - 1 would wrap and index far outside the
    // vector.
    if (c.line != 0) lines[c.line - 1] = c.text;
    if (c.cut != 0) lines.resize(c.cut);
    EXPECT_EQ(ReadAs(lines), 1);
    EXPECT_EQ(FailureCause(), dir + "/DOOR32.SYS " + c.note);
    EXPECT_EQ(DoorState.UserName, "");   // nothing taken
  }
}

TEST_F(Door32Test, ANamedDoorSysIsReadAsDoorSys) {
  WriteDropFile(DropLines());
  MarkLocked();
  DoorState.DropFile = dir + "/DOOR.SYS";
  ASSERT_EQ(ReadDropFile(), 0);
  EXPECT_EQ(DoorState.Door32, 0);
  EXPECT_EQ(DoorState.UserName, "JOHN SMITH");
  EXPECT_EQ(DoorState.ComPort, 2);
}

TEST_F(Door32Test, NodeOptionOnlyWhenDoorSysHasNone) {
  DoorState.NodeOption = 8;
  WriteDropFile(DropLines());
  MarkLocked();
  DoorState.DropFile = dir + "/DOOR.SYS";
  ASSERT_EQ(ReadDropFile(), 0);
  EXPECT_EQ(DoorState.NodeNumber, 3);
  auto lines = DropLines();
  lines[3] = "";
  WriteDropFile(lines);
  ASSERT_EQ(ReadDropFile(), 0);
  EXPECT_EQ(DoorState.NodeNumber, 8);
}

TEST_F(Door32Test, LineOptionOverridesLineOne) {
  struct Case {
    std::string line1;
    int16_t given;
    int16_t com, local;
  };
  const std::vector<Case> cases = {
      {"COM0:", 1, 1, 0}, {"COM2:", 1, 2, 0}, {"COM3:", 1, 1, 0}, {"COM2:", 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line1 + " " + std::to_string(c.given));
    ResetDoorState();
    DoorState.LineGiven = c.given;
    auto lines = DropLines();
    lines[0] = c.line1;
    WriteDropFile(lines);
    DoorState.DropFile = dir + "/DOOR.SYS";
    ASSERT_EQ(ReadDropFile(), 0);
    EXPECT_EQ(DoorState.ComPort, c.com);
    EXPECT_EQ(DoorState.LocalMode, c.local);
  }
}

TEST_F(Door32Test, MissingNamedDropFileSaysWhich) {
  // The directory is never created, so the open must fail; the cause has to name both the file and
  // the option that chose it.
  DoorState.DropFile = dir + "/nowhere/DOOR32.SYS";
  EXPECT_EQ(ReadDropFile(), 1);
  EXPECT_NE(FailureCause().find("DOOR32.SYS"), std::string::npos) << FailureCause();
  EXPECT_NE(FailureCause().find("--dropfile"), std::string::npos) << FailureCause();
}

TEST_F(Door32Test, SysopNameFromHostWhenDoorSysHasNone) {
  Host.sysop = "Night Owl";
  auto lines = DropLines();
  lines[34] = "";
  WriteDropFile(lines);
  ASSERT_EQ(ReadDropFile(), 0);
  EXPECT_EQ(DoorState.SysopName, "Night Owl");
}

}  // namespace

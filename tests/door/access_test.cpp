// ACCESS: the configuration lines, the file test and the DOOR.SYS reader.
#include "door/access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "platform/failure_report.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// Checks how lines of text become door settings, from a single number up to whole files. The
// number tests call the parser directly with the 16-bit or 32-bit limits. The drop file tests take
// a list of standard lines, change or cut it, write it to disk, read it and compare the shared
// DoorState, which therefore has to be reset between the rounds of a loop. Reading failures come
// back through ErrorNumber as DOS errors, while a missing configuration file ends the program and
// is caught by ExpectEnd.
constexpr int32_t kIntLow = -32768, kIntHigh = 32767;
constexpr int32_t kLongLow = INT32_MIN, kLongHigh = INT32_MAX;

// With fits false, the range test leaves value unchecked, so the 0 in those rows is a filler and
// no promise about the output.
struct NumberCase {
  std::string line;
  bool fits;
  int32_t value;
};

// Leading blanks are skipped and reading stops at the first character that cannot belong to the
// number: "1e3" gives 1, and "  -12.7 minutes" gives -12.7, rounded to -13. A line without a
// number is a valid 0, not a failure.
TEST(ParseDropNumber, ReadsTheNumberAtTheStartOfTheLine) {
  const std::vector<NumberCase> cases = {
      {"", true, 0},         {"2400", true, 2400},    {"   2400", true, 2400},
      {"+5", true, 5},       {"-5", true, -5},        {"12abc", true, 12},
      {"12 34", true, 12},   {"abc", true, 0},        {"-", true, 0},
      {"+", true, 0},        {"1e3", true, 1},        {"5.", true, 5},
      {"x12", true, 0},      {"1,2,3", true, 1},      {"007", true, 7},
      {"\xff\x01", true, 0}, {"  -12.7 minutes", true, -13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    // No row expects 99, so a parser that returned true without storing its 0 for "" or "abc"
    // would be noticed.
    int32_t value = 99;
    ASSERT_EQ(ParseDropNumber(c.line, kIntLow, kIntHigh, &value), c.fits);
    EXPECT_EQ(value, c.value);
  }
}

// A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. In 2.5000000000000000001 the
// last digit breaks the tie and gives 3; a double could not hold that digit and would see a plain
// 2.5.
TEST(ParseDropNumber, RoundsHalvesToTheEvenNeighbour) {
  const std::vector<NumberCase> cases = {
      {"0.5", true, 0},    {"1.5", true, 2},     {"2.5", true, 2},
      {"3.5", true, 4},    {"-2.5", true, -2},   {"-3.5", true, -4},
      {"2.49", true, 2},   {"2.51", true, 3},    {"2.50", true, 2},
      {"2.5000000000000000001", true, 3},        {"2.4999999999999999999", true, 2},
      {".6", true, 1},     {"0.4", true, 0},     {"10.5", true, 10},
      {"11.5", true, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    int32_t value = 99;
    ASSERT_EQ(ParseDropNumber(c.line, kIntLow, kIntHigh, &value), c.fits);
    EXPECT_EQ(value, c.value);
  }
}

// Rounding can move a number across the limit either way: 32767.5 becomes 32768 and is refused,
// while -32768.5 becomes -32768 and still fits.
TEST(ParseDropNumber, RangeIsCheckedAfterRounding) {
  const std::vector<NumberCase> int_cases = {
      {"32767", true, 32767},    {"-32768", true, -32768}, {"32768", false, 0},
      {"-32769", false, 0},      {"32766.5", true, 32766}, {"32767.5", false, 0},
      {"-32768.5", true, -32768}, {"-32767.5", true, -32768}, {"99999999999999999999999", false, 0},
  };
  for (const auto& c : int_cases) {
    SCOPED_TRACE("16-bit line \"" + c.line + "\"");
    int32_t value = 0;
    ASSERT_EQ(ParseDropNumber(c.line, kIntLow, kIntHigh, &value), c.fits);
    if (c.fits) {
      EXPECT_EQ(value, c.value);
    }
  }
  const std::vector<NumberCase> long_cases = {
      {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},        {"-2147483649", false, 0},
      {"2147483647.5", false, 0},      {"2147483646.5", true, 2147483646},
      {"38400", true, 38400},
  };
  for (const auto& c : long_cases) {
    SCOPED_TRACE("32-bit line \"" + c.line + "\"");
    int32_t value = 0;
    ASSERT_EQ(ParseDropNumber(c.line, kLongLow, kLongHigh, &value), c.fits);
    if (c.fits) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ParseDropNumber, HugeLinesNeitherCrashNorWrap) {
  int32_t value = 0;
  EXPECT_FALSE(ParseDropNumber(std::string(10000, '9'), kLongLow, kLongHigh, &value));
  // 2^64 + 5 in digits: a sum kept in 64 bits would wrap round to 5.
  EXPECT_FALSE(ParseDropNumber("18446744073709551621", kLongLow, kLongHigh, &value));
  // Padding does not count towards the size of the number, however long it is.
  ASSERT_TRUE(ParseDropNumber(std::string(10000, ' ') + "5", kIntLow, kIntHigh, &value));
  EXPECT_EQ(value, 5);
  // The fraction is far above one half, so 7 is rounded up to 8.
  ASSERT_TRUE(ParseDropNumber("7." + std::string(10000, '9'), kIntLow, kIntHigh, &value));
  EXPECT_EQ(value, 8);
}

class AccessTest : public DoorLibTest {
 protected:
  // Gives 0 when a drop file was read and 1 when there was none; a bad file raises a DOS error
  // instead, which callers catch with ErrorNumber.
  int16_t Read() { return ReadDropFile(); }
  // Writes the standard drop file with one line changed and reads it.
  void ReadWithLine(size_t number, const std::string& text, size_t count = 52) {
    ResetDoorState();
    // Starts at 1 so that the "COM2:" case proves the reader writes 0 itself and does not merely
    // leave the flag alone.
    DoorState.LocalMode = 1;
    auto lines = DropLines(count);
    // Line numbers count from 1 as in the drop file, the vector from 0. The number must not exceed
    // count.
    lines[number - 1] = text;
    WriteDropFile(lines);
    // A failed ASSERT leaves just this helper, so the calling test still goes on to its own
    // checks.
    ASSERT_EQ(Read(), 0);
  }
};

TEST_F(AccessTest, ReadsEveryFieldOfAFullDropFile) {
  MarkLocked();
  WriteDropFile(DropLines());
  ASSERT_EQ(Read(), 0);
  const auto& d = DoorState;
  EXPECT_EQ(d.ComPort, 2);
  EXPECT_EQ(d.BaudRate, 2400);
  EXPECT_EQ(d.NodeNumber, 3);
  EXPECT_EQ(d.PortSpeed, 2400);
  EXPECT_EQ(d.PageBell, 1);
  EXPECT_EQ(d.UserName, "JOHN SMITH");
  EXPECT_EQ(d.CallingFrom, "SPRINGFIELD, IL");
  EXPECT_EQ(d.HomePhone, "555-123-4567");
  EXPECT_EQ(d.DataPhone, "555-765-4321");
  EXPECT_EQ(d.Password, "SECRET");
  EXPECT_EQ(d.SecurityLevel, 10);
  EXPECT_EQ(d.TimesOn, 42);
  EXPECT_EQ(d.LastCallDate, "12-01-2026");
  EXPECT_EQ(d.MinutesLeft, 60);
  EXPECT_EQ(d.AnsiMode, 1);
  EXPECT_EQ(d.PageLength, 23);
  EXPECT_EQ(d.ExpertMode, 0);
  EXPECT_EQ(d.ExpirationDate, "12-31-2027");
  EXPECT_EQ(d.Uploads, 5);
  EXPECT_EQ(d.Downloads, 17);
  EXPECT_EQ(d.MainDir, main_dir);
  EXPECT_EQ(d.SysopName, "SYSOP JONES");
  EXPECT_EQ(d.LocalMode, 0);
  // Not from the drop file: untouched.
  EXPECT_EQ(d.MinutesNow, 0);
  EXPECT_EQ(d.LineCount, 0);
}

// The field is a function because the value has to be fetched after the file has been read; a
// value stored in the table would date from before it.
struct LineCase {
  size_t line;
  std::string text;
  std::function<int32_t()> field;
  int32_t expected;
};

TEST_F(AccessTest, LineRulesOfTheDropFile) {
  auto com = [] { return int32_t{DoorState.ComPort}; };
  auto local = [] { return int32_t{DoorState.LocalMode}; };
  auto speed = [] { return DoorState.PortSpeed; };
  auto ansi = [] { return int32_t{DoorState.AnsiMode}; };
  auto expert = [] { return int32_t{DoorState.ExpertMode}; };
  auto bell = [] { return int32_t{DoorState.PageBell}; };
  auto level = [] { return int32_t{DoorState.SecurityLevel}; };
  auto baud = [] { return DoorState.BaudRate; };
  auto minutes = [] { return int32_t{DoorState.MinutesLeft}; };
  const std::vector<LineCase> cases = {
      {1, "COM0:", com, 0},   {1, "COM0:", local, 1}, {1, "COM2:", com, 2},
      {1, "COM2:", local, 0}, {1, "", com, 0},        {1, "", local, 1},
      {1, "COM1", com, 1},    {1, "COMX:", com, 0},   {1, "COM3:", com, 3},
      {1, "COM12:", com, 1},  {1, "com2:", com, 2},
      {5, "N", speed, 2400},  {5, "Y", speed, 19200}, {5, "38400", speed, 38400},
      {5, "y", speed, 0},     {5, "No", speed, 2400}, {5, "Yes", speed, 19200},
      {5, " 9600", speed, 9600},
      {20, "GR", ansi, 1},    {20, "NG", ansi, 0},    {20, "gr", ansi, 0},
      {20, "GR ", ansi, 0},   {20, "", ansi, 0},
      {22, "Y", expert, 1},   {22, "Yes", expert, 0}, {22, "y", expert, 0},
      {8, "Yes", bell, 1},    {8, "N", bell, 0},      {8, "y", bell, 0},
      {8, "", bell, 0},
      {15, "10.5", level, 10}, {15, "11.5", level, 12}, {15, "-3", level, -3},
      {15, "none", level, 0},  {15, "  255 ", level, 255},
      {2, "2400.5", baud, 2400}, {2, "14400 ARQ/V42", baud, 14400},
      {19, "59.5", minutes, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"");
    ReadWithLine(c.line, c.text);
    EXPECT_EQ(c.field(), c.expected);
  }
}

TEST_F(AccessTest, TextLinesAreKeptByteForByte) {
  ReadWithLine(10, "JOHN SMITH");
  EXPECT_EQ(DoorState.UserName, "JOHN SMITH");
  ReadWithLine(11, "  Spaced  Out  ");
  EXPECT_EQ(DoorState.CallingFrom, "  Spaced  Out  ");
  std::string junk;
  // The counter is an int because an 8-bit one could not reach 256. CR and LF are left out below
  // since they would end the line.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') junk += static_cast<char>(b);
  ReadWithLine(12, junk);
  EXPECT_EQ(DoorState.HomePhone, junk);
}

// Trimming is done at the end alone: the blank before PASS and the one inside stay part of the
// password.
TEST_F(AccessTest, PasswordLosesTrailingBlanksAndAFinalNul) {
  ReadWithLine(14, "SECRET  ");
  EXPECT_EQ(DoorState.Password, "SECRET");
  // The length of 7 keeps the NUL in the string; built from the literal alone, it would stop after
  // SECRET.
  ReadWithLine(14, std::string("SECRET\0", 7));
  EXPECT_EQ(DoorState.Password, "SECRET");
  ReadWithLine(14, " PASS WORD");
  EXPECT_EQ(DoorState.Password, " PASS WORD");
}

TEST_F(AccessTest, MissingDropFileChangesNothing) {
  DoorState.DropDir = dir;
  // These values differ from what the standard file would give, so any write before the file is
  // found missing would show.
  DoorState.ComPort = 7;
  DoorState.LocalMode = 1;
  DoorState.UserName = "before";
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(DoorState.ComPort, 7);
  EXPECT_EQ(DoorState.LocalMode, 1);
  EXPECT_EQ(DoorState.UserName, "before");
}

TEST_F(AccessTest, NodeNumberAndTheRecordLockingRules) {
  struct Case {
    const char* what;
    size_t count;           // lines in the file
    const char* line40;     // nullptr: as in the file
    bool marker;
    int16_t config_flag;
    int16_t node;
  };
  const std::vector<Case> cases = {
      {"35 lines, no marker", 35, nullptr, false, 0, 0},
      {"35 lines, marker", 35, nullptr, true, 0, 3},
      {"35 lines, test switched off", 35, nullptr, false, 1, 3},
      {"ends after 39, no marker", 39, nullptr, false, 0, 0},
      {"ends after 39, marker", 39, nullptr, true, 0, 3},
      {"line 40 N, marker", 52, "N", true, 0, 0},
      {"line 40 N, test switched off", 52, "N", false, 1, 0},
      {"line 40 Y, no marker", 52, "Y", false, 0, 3},
      {"line 40 empty, no marker", 52, "", false, 0, 3},
      {"line 40 last line", 40, "No", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory outlives a round, so a marker from the case before would turn the next "no
    // marker" case into its opposite.
    std::filesystem::remove(main_dir + "/DUMMYLOK.DAT");
    if (c.marker) MarkLocked();
    ResetDoorState();
    // Has to follow the reset, which would otherwise undo it.
    DoorState.ConfigFlag = c.config_flag;
    auto lines = DropLines(c.count);
    if (c.line40 != nullptr) lines[39] = c.line40;
    WriteDropFile(lines);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(DoorState.NodeNumber, c.node);
  }
}

TEST_F(AccessTest, AFileMayEndAnywhereAfterLine35) {
  for (size_t count = 35; count <= 60; ++count) {
    SCOPED_TRACE(count);
    ResetDoorState();
    auto lines = DropLines(52);
    for (size_t n = 53; n <= count; ++n) lines.push_back("COM9: trailing line");
    // Cuts the list for counts below 52; above that the loop has already brought it to the right
    // length.
    lines.resize(count);
    WriteDropFile(lines);
    ASSERT_EQ(ErrorNumber([&] { ASSERT_EQ(Read(), 0); }), DosError::kNone);
    EXPECT_EQ(DoorState.SysopName, "SYSOP JONES");
    EXPECT_EQ(DoorState.ComPort, 2);
  }
}

TEST_F(AccessTest, ThirtyFourLinesIsReadingPastTheEnd) {
  WriteDropFile(DropLines(34));
  EXPECT_EQ(ErrorNumber([&] { Read(); }), DosError::kReadPastEnd);
  WriteDropFile({});
  EXPECT_EQ(ErrorNumber([&] { Read(); }), DosError::kReadPastEnd);
}

TEST_F(AccessTest, NumberOutOfItsFieldIsOverflow) {
  const std::vector<std::pair<size_t, std::string>> cases = {
      {15, "40000"}, {4, "-32769"}, {21, "32767.5"}, {19, "99999999999999999999"},
      {2, "3000000000"}, {16, "-2147483649"}, {5, "4294967296"}, {28, std::string(10000, '7')},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE("line " + std::to_string(number));
    auto lines = DropLines();
    lines[number - 1] = text;
    WriteDropFile(lines);
    EXPECT_EQ(ErrorNumber([&] { Read(); }), DosError::kOverflow);
  }
}

TEST_F(AccessTest, LineEndsOfEveryKind) {
  struct Case {
    const char* what;
    std::string eol;
    bool last_line_end;
    size_t count;
  };
  const std::vector<Case> cases = {
      {"CR LF", "\r\n", true, 52},     {"LF", "\n", true, 52},
      {"CR LF, last line open", "\r\n", false, 52},
      {"LF, last line open", "\n", false, 52},
      {"35 lines, last line open", "\r\n", false, 35},
      {"35 lines LF, last line open", "\n", false, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    MarkLocked();
    WriteDropFile(DropLines(c.count), c.eol, c.last_line_end);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(DoorState.UserName, "JOHN SMITH");
    EXPECT_EQ(DoorState.SysopName, "SYSOP JONES");
    EXPECT_EQ(DoorState.AnsiMode, 1);
    EXPECT_EQ(DoorState.NodeNumber, 3);
  }
}

TEST_F(AccessTest, MixedLineEndsInOneFile) {
  auto lines = DropLines(35);
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + (i % 2 == 0 ? "\r\n" : "\n");
  WriteFile(dir + "/DOOR.SYS", bytes);
  DoorState.DropDir = dir;
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(DoorState.AnsiMode, 1);    // line 20, after LF
  EXPECT_EQ(DoorState.ExpertMode, 0);  // line 22 "N"
  EXPECT_EQ(DoorState.SysopName, "SYSOP JONES");
}

TEST_F(AccessTest, TenThousandCharacterLines) {
  std::string long_name(10000, 'A');
  ReadWithLine(10, long_name);
  EXPECT_EQ(DoorState.UserName, long_name);
  ReadWithLine(3, std::string(10000, 'x'));   // a line that is not used
  EXPECT_EQ(DoorState.NodeNumber, 3);
  // 9999 blanks and one digit: the number is found at the very end of the line.
  ReadWithLine(15, std::string(9999, ' ') + "9");
  EXPECT_EQ(DoorState.SecurityLevel, 9);
}

TEST_F(AccessTest, ALineLongerThanTheBoundIsRefusedNamingFileAndLine) {
  for (const size_t line : {size_t{10}, size_t{3}, size_t{40}}) {
    SCOPED_TRACE(line);
    ResetDoorState();
    DoorState.DropDir = dir;
    auto lines = DropLines(52);
    // One character over, the smallest length that has to be refused.
    lines[line - 1] = std::string(kLongestDropFileLine + 1, 'A');
    WriteDropFile(lines);
    EXPECT_EQ(ErrorNumber([&] { Read(); }), DosError::kOverflow);
    EXPECT_EQ(FailureCause(), "DOOR.SYS line " + std::to_string(line) + ": longer than " +
                                  std::to_string(kLongestDropFileLine) + " characters in " + dir);
    // Drops the recorded cause so that the next round cannot match or report this one's.
    ClearFailure();
  }
  // A DOOR32.SYS named on the command line, a name of a megabyte.
  ResetDoorState();
  WriteFile(dir + "/DOOR32.SYS", "2\r\n5\r\n115200\r\nBBS\r\n1\r\n" + std::string(1 << 20, 'J'));
  DoorState.DropFile = dir + "/DOOR32.SYS";
  EXPECT_EQ(ErrorNumber([&] { Read(); }), DosError::kOverflow);
  EXPECT_NE(FailureCause().find("DOOR32.SYS line 6: longer than"), std::string::npos)
      << FailureCause();
  ClearFailure();
}

// Random bytes may parse, end too early or hold a number out of range; any other outcome is a
// failure. The fixed seed gives the same 40 files on each run, so a failing round can be repeated.
TEST_F(AccessTest, BinaryJunkNeverCrashes) {
  std::mt19937 random(1234);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    size_t length = random() % 4000;
    for (size_t i = 0; i < length; ++i) {
      // Plenty of line ends, so some files get past line 35.
      uint32_t r = random() % 16;
      // About one byte in 16 is a line end, so a file of 2000 bytes has some 125 lines and one of
      // 400 bytes about 25.
      bytes += r == 0 ? '\n' : static_cast<char>(random() % 256);
    }
    WriteFile(dir + "/DOOR.SYS", bytes);
    ResetDoorState();
    DoorState.DropDir = dir;
    const DosError error = ErrorNumber([&] { EXPECT_EQ(Read(), 0); });
    EXPECT_TRUE(error == DosError::kNone || error == DosError::kReadPastEnd ||
                error == DosError::kOverflow)
        << DosErrorNumber(error);
  }
}

// On a file system that tells case apart, opening the name DOOR.SYS directly would not find this
// file.
TEST_F(AccessTest, DropFileNameMatchedIgnoringCase) {
  auto lines = DropLines();
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\n";
  WriteFile(dir + "/door.sys", bytes);
  DoorState.DropDir = dir;
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(DoorState.UserName, "JOHN SMITH");
}

TEST_F(AccessTest, FileMissingTellsWhatCanBeOpened) {
  WriteFile(dir + "/THERE.TXT", "x");
  EXPECT_EQ(FileMissing(dir + "/THERE.TXT"), 0);
  // A DOS path separator has to reach the same file as the slash above.
  EXPECT_EQ(FileMissing(dir + "\\THERE.TXT"), 0);
  EXPECT_EQ(FileMissing(dir + "/NOTHERE.TXT"), 1);
  EXPECT_EQ(FileMissing(main_dir), 1);   // a directory counts as missing
  EXPECT_EQ(FileMissing(dir + "/NODIR/THERE.TXT"), 1);
}

class DoorConfigTest : public DoorLibTest {
 protected:
  std::string Config() { return dir + "/LUMODISK.CNF"; }
};

TEST_F(DoorConfigTest, ReadsDropDirBbsNameAndTheSwitch) {
  struct Case {
    std::string line3;
    int16_t flag;
  };
  const std::vector<Case> cases = {{"1", 1}, {"0", 0}, {"2", 0}, {" 1", 1},
                                   {"1 lock test off", 1}, {"", 0}, {"Y", 0}, {"0.6", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("line 3 \"" + c.line3 + "\"");
    ResetDoorState();
    // Set to 0 first, so the 1 checked below must come from ReadDoorConfig.
    DoorState.LocalMode = 0;
    WriteFile(Config(), "C:\\BBS\\NODE1\r\nThe Tape Vault\r\n" + c.line3 + "\r\nC:\\WORK\r\n");
    ReadDoorConfig(Config());
    EXPECT_EQ(DoorState.LocalMode, 1);
    EXPECT_EQ(DoorState.DropDir, "C:\\BBS\\NODE1");
    EXPECT_EQ(DoorState.BbsName, "The Tape Vault");
    EXPECT_EQ(DoorState.ConfigFlag, c.flag);
  }
}

TEST_F(DoorConfigTest, BindsLocalModeForOutput) {
  // The line is open, so the empty serial output below is due to local mode and not to a missing
  // connection.
  OpenLine();
  WriteFile(Config(), "D\nB\n0\n");
  ReadDoorConfig(Config());
  DoorPrint("local only");
  EXPECT_EQ(serial.sent, "");
  EXPECT_EQ(RowStart(0, 10), "local only");
  DoorState.LocalMode = 0;   // the flag is read at every call
  DoorPrint("!");
  EXPECT_EQ(serial.sent, "!");
}

TEST_F(DoorConfigTest, MissingFileEndsWithItsMessageAfterFiveSeconds) {
  OpenLine();
  int status = ExpectEnd([&] { ReadDoorConfig(Config()); });
  EXPECT_EQ(status, 1);
  // The 15 is the length of "Could Not Read " with its final blank; the path follows it. Rows
  // count from 0, so this is the third row.
  EXPECT_EQ(RowStart(2, 15 + Config().size()), "Could Not Read " + Config());
  EXPECT_EQ(Row(0), std::string(80, ' '));
  // The caller's line is open, yet the message stays on the local screen.
  EXPECT_EQ(serial.sent, "");
  // The wait is measured on the test's clock, with a second of room either side of five.
  EXPECT_GE(clock.ElapsedMs(), 4000);
  EXPECT_LE(clock.ElapsedMs(), 6000);
}

// The third line, the switch, is required even though an empty one would do.
TEST_F(DoorConfigTest, TooFewLinesIsReadingPastTheEnd) {
  WriteFile(Config(), "C:\\BBS\r\nName\r\n");
  EXPECT_EQ(ErrorNumber([&] { ReadDoorConfig(Config()); }), DosError::kReadPastEnd);
}

// 70000 is beyond 32767 and raises an error, unlike "2", which fits and just leaves the switch
// off.
TEST_F(DoorConfigTest, SwitchOutOfRangeIsOverflow) {
  WriteFile(Config(), "C:\\BBS\r\nName\r\n70000\r\n");
  EXPECT_EQ(ErrorNumber([&] { ReadDoorConfig(Config()); }), DosError::kOverflow);
}

}  // namespace

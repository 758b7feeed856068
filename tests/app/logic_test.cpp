/*
 * Checks the text the door builds and the tables it shows: batch and parameter lines for restoring
 * and sending files, the login line, the help entries and the logo characters. Expected strings
 * are compared whole, so every blank and backslash counts. Several of the functions read the
 * global DoorConfig and CurrentArea, so tests that depend on these set them first, after
 * ResetEveryRecord where settings are filled in.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/door_config.h"
#include "app/download.h"
#include "app/help.h"
#include "app/restore_list.h"
#include "app/screens.h"
#include "app/startup.h"
#include "app/tape_restore.h"
#include "tests/every_record.h"

// The limits are eight characters, a dot and one to three more: "12345678.123" just fits, while a
// ninth character or a fourth in the extension fails. Characters such as > | and % are refused
// too; they have a meaning of their own in a DOS batch line.
TEST(PlainFileName, TakesOnlyFilenameDotExt) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"FILE.EXT", true},      {"A-B_C.D", true},      {"12345678.123", true},
      {"..\\X.DAT", false},    {"C:X.DAT", false},     {"A>B.TXT", false},
      {"*.ZIP", false},        {"NAME", false},        {"X Y.TXT", false},
      {"123456789.TXT", false}, {"A.B.C", false},      {".EXT", false},
      {"NAME.", false},        {"FILE.ABCD", false},   {"", false},
      {"A/B.TXT", false},      {"A|B.TXT", false},     {"A;B.TXT", false},
      {"\"A\".TXT", false},    {"A%B.TXT", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

class RestoreFilesTest : public ::testing::Test {
 protected:
  // The records are global and outlive a test, so they are cleared before the settings are filled
  // in.
  void SetUp() override {
    ResetEveryRecord();
    DoorConfig.FilesDrive = "C:";
    DoorConfig.TapeProgramDir = "\\EZTAPE";
    DoorConfig.RestoreDir = "C:\\RESTORE";
    DoorConfig.TapeBaseDir = "BBS";
    DoorConfig.WorkDir = "C:\\BBS\\WORK";
  }
};

// The drive line must come before CD, because CD in DOS doesn't change the current drive. The
// parameter file is named by its full path, since the work directory isn't the current one when
// EZTAPE starts.
TEST_F(RestoreFilesTest, BatchFileHasDriveCdAndTapeCommand) {
  std::vector<std::string> expected = {"C:", "CD \\EZTAPE",
                                       "EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF"};
  EXPECT_EQ(RestoreBatchLines(), expected);
}

TEST_F(RestoreFilesTest, ParameterFileHeadNamesTheRestoreDirectory) {
  std::vector<std::string> expected = {"/t C:\\RESTORE /p 1 /k 0 /u 1 /m 0 /o 0", " "};
  EXPECT_EQ(RestoreParameterHead(), expected);
}

// The area goes between TapeBaseDir and the file name unchanged: an empty one leaves two
// backslashes, and a single blank stays as a blank.
TEST_F(RestoreFilesTest, SourceLineTakesTheAreaCurrentNow) {
  struct Case {
    const char* area;
    const char* line;
  } cases[] = {
      {"GAMES", "/b /b rhs /s \"1:\\BBS\\GAMES\\FILE.ZIP\""},
      {"", "/b /b rhs /s \"1:\\BBS\\\\FILE.ZIP\""},
      {" ", "/b /b rhs /s \"1:\\BBS\\ \\FILE.ZIP\""},
      {"DO NOT REMOVE THIS LINE", "/b /b rhs /s \"1:\\BBS\\DO NOT REMOVE THIS LINE\\FILE.ZIP\""},
  };
  for (const Case& c : cases) {
    CurrentArea = c.area;
    EXPECT_EQ(RestoreSourceLine("FILE.ZIP"), c.line) << "area [" << c.area << "]";
  }
}

// Upper case and the colon are both required; other text gives an empty port, not an error.
TEST(DownloadFiles, PortNumberComesFromLineOneExactly) {
  struct Case {
    const char* line;
    const char* port;
  } cases[] = {{"COM0:", "local"}, {"COM1:", "1"}, {"COM2:", "2"}, {"COM3:", ""},
               {"com1:", ""},      {"COM1", ""},   {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(PortNumberFor(c.line), c.port) << c.line;
}

TEST(DownloadFiles, DownloadLineJoinsItsPieces) {
  ResetEveryRecord();
  DoorConfig.RestoreDir = "C:\\RESTORE";
  EXPECT_EQ(DownloadLine("1", "19200", "FILE.ZIP"), "DSZ port 1 speed 19200 sz C:\\RESTORE\\FILE.ZIP");
  // An empty port is not replaced by a default, so two blanks remain after "port".
  EXPECT_EQ(DownloadLine("", "2400", "A.B"), "DSZ port  speed 2400 sz C:\\RESTORE\\A.B");
}

// A missing quote gives the same empty result as an empty field, so a caller can't tell them
// apart.
TEST(DownloadFiles, QuotedFieldIsTheTextBetweenTheQuotes) {
  EXPECT_EQ(QuotedField("\"FILE.ZIP\""), "FILE.ZIP");
  EXPECT_EQ(QuotedField("\"\""), "");
  EXPECT_EQ(QuotedField("no quotes"), "");
  EXPECT_EQ(QuotedField("\"unclosed"), "");
}

TEST(LoginLine, LocalFormOnlyForExactlyLocal) {
  EXPECT_EQ(LoginLine("10:00:00", "12-22-2026", "JOHN SMITH", "LOCAL", "Anytown"),
            "10:00:00 JOHN SMITH  [Anytown] - logged into Lumodisk: LOCALLY ");
  EXPECT_EQ(LoginLine("10:00:00", "12-22-2026", "JOHN SMITH", "2400", "Anytown"),
            "10:00:00 JOHN SMITH  [Anytown] - logged into Lumodisk on: 12-22-2026 at 2400bps");
  // The comparison is case-sensitive: "Local" is taken as a speed and ends up as "Localbps".
  EXPECT_EQ(LoginLine("10:00:00", "12-22-2026", "J", "Local", "X"),
            "10:00:00 J  [X] - logged into Lumodisk on: 12-22-2026 at Localbps");
  // With false as the last argument the bracketed place is left out, along with its extra blank.
  EXPECT_EQ(LoginLine("10:00:00", "12-22-2026", "Test Caller", "38400", "", false),
            "10:00:00 Test Caller - logged into Lumodisk on: 12-22-2026 at 38400bps");
}

TEST(OnlineHelp, EightEntriesWithTheirLengthsAndIndents) {
  struct Expect {
    const char* letter;
    size_t lines;
    size_t indent;
  } expect[] = {{"A", 5, 21}, {"F", 5, 15}, {"Y", 4, 15}, {"?", 2, 15},
                {"D", 4, 15}, {"!", 5, 15}, {"C", 7, 16}, {"R", 7, 16}};
  const auto& entries = HelpEntries();
  // ASSERT ends the test here on a wrong count, before the loop indexes past the end.
  ASSERT_EQ(entries.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(entries[i].letter, expect[i].letter);
    ASSERT_EQ(entries[i].body.size(), expect[i].lines) << expect[i].letter;
    for (const std::string& line : entries[i].body) {
      // The indent is the position of the first non-blank, so a blank line in a body would fail.
      EXPECT_EQ(line.find_first_not_of(' '), expect[i].indent) << line;
    }
  }
}

// The eleven input characters must give eleven bytes, each a box character or a blank.
TEST(Screens, LogoArtUsesOnlyTheSingleLineBoxCharacters) {
  std::string art = BoxArt("v>7L^T<-Jr ");
  const std::set<unsigned char> allowed = {179, 180, 191, 192, 193, 194, 195, 196, 217, 218, ' '};
  for (unsigned char c : art) EXPECT_TRUE(allowed.count(c)) << int(c);
  EXPECT_EQ(art.size(), 11u);
}

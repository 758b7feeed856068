/*
 * Tests the parsing of restore lists: ParseRpf turns text into a RestoreParams with one target
 * (from /t) and the sources (from /s) in the order of their lines, and ReadRpfFile does the same
 * from a file. Good texts are compared field by field. Bad ones must return false with a message
 * that says what is wrong, and on which line where one line is to blame.
 */
#include "tools/rpf_reader.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

#include "tests/tools/tool_fixture.h"

namespace {

using namespace std::string_literals;

// The other switches on these lines must not disturb the parse, nor must the line holding a single
// blank.
TEST(RpfReader, ReadsTheDoorsExactLines) {
  std::string text =
      "/t C:\\BBS\\RESTORE /p 1 /k 0 /u 1 /m 0 /o 0\r\n"
      " \r\n"
      "/b /b rhs /s \"1:\\BACKUP\\AREA1\\FILE.ZIP\"\r\n"
      "/b /b rhs /s \"1:\\BACKUP\\AREA1\\other.txt\"\r\n";
  RestoreParams p;
  std::string error;
  ASSERT_TRUE(ParseRpf(text, &p, &error)) << error;
  EXPECT_EQ(p.target, "C:\\BBS\\RESTORE");
  EXPECT_EQ(p.sources, (std::vector<std::string>{"1:\\BACKUP\\AREA1\\FILE.ZIP",
                                                 "1:\\BACKUP\\AREA1\\other.txt"}));
}

TEST(RpfReader, LfLineEndsAndALastLineWithoutOne) {
  RestoreParams p;
  std::string error;
  ASSERT_TRUE(ParseRpf("/t /srv/restore\n \n/b /b rhs /s \"1:\\B\\A\\X.ZIP\"", &p, &error));
  EXPECT_EQ(p.target, "/srv/restore");
  EXPECT_EQ(p.sources, std::vector<std::string>{"1:\\B\\A\\X.ZIP"});
}

// The area after leaving the area menu with "!" is one blank; an area never
// chosen is empty.  Quotes keep both as the door wrote them.
TEST(RpfReader, QuotesKeepBlanksAndEmptyAreas) {
  RestoreParams p;
  std::string error;
  ASSERT_TRUE(ParseRpf("/t X\r\n \r\n/b /b rhs /s \"1:\\B\\ \\A.ZIP\"\r\n"
                       "/b /b rhs /s \"1:\\B\\\\C.ZIP\"\r\n",
                       &p, &error));
  EXPECT_EQ(p.sources, (std::vector<std::string>{"1:\\B\\ \\A.ZIP", "1:\\B\\\\C.ZIP"}));
}

// A list without sources is valid; only the target is required, as the EmptyFile case below shows.
TEST(RpfReader, AnEmptyListIsTwoLines) {
  RestoreParams p;
  std::string error;
  ASSERT_TRUE(ParseRpf("/t C:\\R /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n", &p, &error));
  EXPECT_TRUE(p.sources.empty());
}

TEST(RpfReader, OptionLettersInEitherCase) {
  RestoreParams p;
  std::string error;
  // The /S line has no "/b /b rhs" in front, so a source does not depend on those switches.
  ASSERT_TRUE(ParseRpf("/T C:\\R\r\n/S \"1:\\B\\A\\X\"\r\n", &p, &error));
  // The carriage return before the line feed must not end up in the directory name.
  EXPECT_EQ(p.target, "C:\\R");
  EXPECT_EQ(p.sources.size(), 1u);
}

struct BadRpf {
  const char* label;  // the case's name in the test list
  // A std::string because one case holds a NUL: the s suffix on that literal keeps the bytes
  // behind it, which a const char* would lose.
  std::string text;
  // A part the message must contain, not the whole message.
  const char* error_holds;
};

class RpfReaderBad : public ::testing::TestWithParam<BadRpf> {};

TEST_P(RpfReaderBad, IsRefusedWithTheReason) {
  RestoreParams p;
  std::string error;
  EXPECT_FALSE(ParseRpf(GetParam().text, &p, &error));
  EXPECT_NE(error.find(GetParam().error_holds), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RpfReaderBad,
    ::testing::Values(
        BadRpf{"EmptyFile", "", "no target directory"},
        BadRpf{"SourcesWithoutTarget", " \r\n/b /b rhs /s \"1:\\B\\A\\X\"\r\n",
               "no target directory"},
        BadRpf{"TargetWithoutDirectory", "/t\r\n", "line 1: /t without a directory"},
        BadRpf{"TargetInEmptyQuotes", "/t \"\"\r\n", "line 1: /t without a directory"},
        BadRpf{"SourceWithoutFile", "/t C:\\R\r\n \r\n/b /b rhs /s\r\n",
               "line 3: /s without a file"},
        BadRpf{"UnclosedQuote", "/t C:\\R\r\n/s \"1:\\B\\A\\X\r\n",
               "line 2: a quote is not closed"},
        BadRpf{"SecondTarget", "/t C:\\R\r\n/t C:\\S\r\n", "line 2: a second /t"},
        BadRpf{"NulInName", "/t C:\\R\r\n/s \"1:\\B\\A\\X\0\\..\\Y\"\r\n"s, "line 2: holds a NUL"}),
    ByLabel());

class RpfFile : public ScratchDirTest {};

TEST_F(RpfFile, ReadsAFileAndSaysWhyOneCannotBeRead) {
  WriteFile("RESTORE.RPF", "/t C:\\R /p 1\r\n \r\n/b /b rhs /s \"1:\\B\\A\\X.ZIP\"\r\n");
  RestoreParams p;
  std::string error;
  ASSERT_TRUE(ReadRpfFile(Path("RESTORE.RPF"), &p, &error)) << error;
  EXPECT_EQ(p.sources.size(), 1u);
  EXPECT_FALSE(ReadRpfFile(Path("MISSING.RPF"), &p, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // Linux lets a directory be opened for reading and fails only at the read itself, so a
  // successful open proves nothing here.
  EXPECT_FALSE(ReadRpfFile(dir_, &p, &error));  // a directory
}

}  // namespace

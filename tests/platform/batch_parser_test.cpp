/*
 * Pins down how the text of a batch file turns into things to do, in three stages. SplitBatchLines
 * cuts the text into lines, ClassifyBatchLine tells what a line is and strips it to the part that
 * matters, and SplitDosArguments breaks a command into words. The last two are tested by tables
 * with one row per case, the first by plain tests. The final test runs a whole batch through all
 * three in that order.
 */
#include "platform/shell/batch_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// One line and what it should become. Rows that are not drive lines carry -1 as drive, and rows of
// kind kNothing or kDrive an empty text; the test does not compare those fillers.
struct ClassifyCase {
  const char* line;
  BatchLineKind kind;
  int drive;          // for kDrive
  const char* text;   // for kChangeDir, kEcho, kCall, kCommand
};

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, LineMeansWhatDosMakesOfIt) {
  const ClassifyCase& c = GetParam();
  const BatchLine line = ClassifyBatchLine(c.line);
  // The quotes in the message make leading and trailing blanks visible when a row fails.
  EXPECT_EQ(line.kind, c.kind) << '"' << c.line << '"';
  if (c.kind == BatchLineKind::kDrive) {
    EXPECT_EQ(line.drive, c.drive) << c.line;
  }
  // Text is compared just for the kinds that carry some, so these rows promise nothing about what
  // it holds for an empty line or a drive line.
  if (c.kind != BatchLineKind::kNothing && c.kind != BatchLineKind::kDrive) {
    EXPECT_EQ(line.text, c.text) << '"' << c.line << '"';
  }
}

constexpr auto kNothing = BatchLineKind::kNothing;
constexpr auto kDrive = BatchLineKind::kDrive;
constexpr auto kCd = BatchLineKind::kChangeDir;
constexpr auto kEcho = BatchLineKind::kEcho;
constexpr auto kCall = BatchLineKind::kCall;
constexpr auto kCommand = BatchLineKind::kCommand;

// Drives count from 0 for A:, so "d:" gives 3 and "Z:" gives 25, while "1:" is an ordinary
// command. A keyword counts only when it ends there: "CD\TAPE" and "CD.." change folder, "CDROM"
// is a program, and "ECHO OFFICE" prints rather than switching echo off. Commands and folders lose
// the blanks around them, but ECHO drops a single blank after the word and keeps the rest, so
// "@echo  two  blanks " prints " two  blanks ".
INSTANTIATE_TEST_SUITE_P(
    BatchLines, ClassifyTable,
    ::testing::Values(
        // What RESTORE.BAT and DOWNLOAD.BAT hold.
        ClassifyCase{"C:", kDrive, 2, ""},
        ClassifyCase{"CD \\TAPE", kCd, -1, "\\TAPE"},
        ClassifyCase{"EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF", kCommand, -1,
                     "EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF"},
        ClassifyCase{"DSZ port 1 speed 2400 sz C:\\RESTORE\\FILE.ZIP", kCommand, -1,
                     "DSZ port 1 speed 2400 sz C:\\RESTORE\\FILE.ZIP"},
        ClassifyCase{"DSZ port  speed 2400 sz X", kCommand, -1, "DSZ port  speed 2400 sz X"},
        // Drive lines, any case, blanks around them.
        ClassifyCase{"d:", kDrive, 3, ""},
        ClassifyCase{"  Z:  \t", kDrive, 25, ""},
        ClassifyCase{"@A:", kDrive, 0, ""},
        ClassifyCase{"C:\\EZTAPE", kCommand, -1, "C:\\EZTAPE"},
        ClassifyCase{"1:", kCommand, -1, "1:"},
        // CD and CHDIR as DOS writes them.
        ClassifyCase{"CD\\TAPE", kCd, -1, "\\TAPE"},
        ClassifyCase{"cd ..", kCd, -1, ".."},
        ClassifyCase{"CD..", kCd, -1, ".."},
        ClassifyCase{"CHDIR C:\\BBS\\WORK", kCd, -1, "C:\\BBS\\WORK"},
        ClassifyCase{"chdir\\x", kCd, -1, "\\x"},
        ClassifyCase{"CD /srv/bbs/tape   ", kCd, -1, "/srv/bbs/tape"},
        ClassifyCase{"CD \t D:\\TAPE", kCd, -1, "D:\\TAPE"},
        ClassifyCase{"CD", kCd, -1, ""},
        ClassifyCase{"CDROM", kCommand, -1, "CDROM"},
        ClassifyCase{"CHDIRX", kCommand, -1, "CHDIRX"},
        // Lines that do nothing.
        ClassifyCase{"", kNothing, -1, ""},
        ClassifyCase{"   \t ", kNothing, -1, ""},
        ClassifyCase{"REM", kNothing, -1, ""},
        ClassifyCase{"rem EZTAPE RESTORE | rm -rf /", kNothing, -1, ""},
        ClassifyCase{"REM\tcomment", kNothing, -1, ""},
        ClassifyCase{"@ECHO OFF", kNothing, -1, ""},
        ClassifyCase{"ECHO OFF", kNothing, -1, ""},
        ClassifyCase{"echo on  ", kNothing, -1, ""},
        ClassifyCase{"@", kNothing, -1, ""},
        ClassifyCase{":LOOP", kNothing, -1, ""},
        ClassifyCase{"REMARK", kCommand, -1, "REMARK"},
        // ECHO with text prints it; "ECHO." an empty line.
        ClassifyCase{"ECHO Restoring files", kEcho, -1, "Restoring files"},
        ClassifyCase{"@echo  two  blanks ", kEcho, -1, " two  blanks "},
        ClassifyCase{"ECHO.", kEcho, -1, ""},
        ClassifyCase{"ECHO OFFICE", kEcho, -1, "OFFICE"},
        // A leading @ only hides the line.
        ClassifyCase{"@EZTAPE STATUS", kCommand, -1, "EZTAPE STATUS"},
        ClassifyCase{"  @ CD \\TAPE", kCd, -1, "\\TAPE"},
        ClassifyCase{"CALL SUB.BAT one", kCall, -1, "SUB.BAT one"},
        ClassifyCase{"CALL", kNothing, -1, ""},
        ClassifyCase{"CALLER", kCommand, -1, "CALLER"},
        ClassifyCase{"\tEZTAPE  RESTORE  ", kCommand, -1, "EZTAPE  RESTORE"}));

// A command's text and the words a program should be given, the program's own name first.
struct SplitCase {
  const char* text;
  Words words;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, WordsAsDosSplitsThem) {
  EXPECT_EQ(SplitDosArguments(GetParam().text), GetParam().words) << GetParam().text;
}

// Quotes group but do not separate: a"b c"d is the single word "ab cd", a bare "" is an empty
// word, and a quote left open runs to the end of the text. A backslash is a plain character, so
// DOS paths come through whole. Characters a Unix shell would act on, such as | or $( ), must stay
// ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SplitTable,
    ::testing::Values(
        SplitCase{"EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF",
                  {"EZTAPE", "RESTORE", "/w", "1", "/f", "C:\\BBS\\WORK\\RESTORE.RPF"}},
        SplitCase{"DSZ port 1 speed 2400 sz C:\\RESTORE\\FILE.ZIP",
                  {"DSZ", "port", "1", "speed", "2400", "sz", "C:\\RESTORE\\FILE.ZIP"}},
        // The empty port number leaves two blanks, and no word between them.
        SplitCase{"DSZ port  speed 2400 sz X", {"DSZ", "port", "speed", "2400", "sz", "X"}},
        SplitCase{"a\tb \t c", {"a", "b", "c"}},
        SplitCase{"  lead and trail  ", {"lead", "and", "trail"}},
        SplitCase{"", {}},
        SplitCase{" \t ", {}},
        SplitCase{"PROG \"two words\" x", {"PROG", "two words", "x"}},
        SplitCase{"PROG \"1:\\BASE\\AREA C\\NAME\"", {"PROG", "1:\\BASE\\AREA C\\NAME"}},
        SplitCase{"a\"b c\"d", {"ab cd"}},
        SplitCase{"PROG \"\" x", {"PROG", "", "x"}},
        SplitCase{"PROG \"open to the end", {"PROG", "open to the end"}},
        SplitCase{"\"tab\tinside\"", {"tab\tinside"}},
        // Nothing but blanks, tabs and quotes means anything.
        SplitCase{"RECORD a;b c|d e>f $(id) `id` & g\\h '*'",
                  {"RECORD", "a;b", "c|d", "e>f", "$(id)", "`id`", "&", "g\\h", "'*'"}}));

// The third input mixes both endings in one file. The CR must go with the LF, or it would stick to
// the last word of a command.
TEST(SplitBatchLines, CrLfAndLfBothEndLines) {
  EXPECT_EQ(SplitBatchLines("C:\r\nCD \\TAPE\r\nEZTAPE RESTORE\r\n"),
            (Words{"C:", "CD \\TAPE", "EZTAPE RESTORE"}));
  EXPECT_EQ(SplitBatchLines("C:\nCD \\TAPE\nEZTAPE RESTORE\n"),
            (Words{"C:", "CD \\TAPE", "EZTAPE RESTORE"}));
  EXPECT_EQ(SplitBatchLines("one\r\ntwo\nthree\r\n"), (Words{"one", "two", "three"}));
}

// A file cut off after its last command must still run that command. A CR at the very end is
// dropped even with no LF after it.
TEST(SplitBatchLines, LastLineWithoutLineEndCounts) {
  EXPECT_EQ(SplitBatchLines("C:\r\nEZTAPE"), (Words{"C:", "EZTAPE"}));
  EXPECT_EQ(SplitBatchLines("EZTAPE\r"), (Words{"EZTAPE"}));
}

// An empty line yields an empty entry, but the line end that closes the last line does not start
// another: "\r\n\r\nX\r\n" gives three entries, not four. Blanks after X stay, since trimming is
// the classifier's work.
TEST(SplitBatchLines, EmptyLinesStayAndEmptyFileHasNone) {
  EXPECT_EQ(SplitBatchLines(""), Words{});
  EXPECT_EQ(SplitBatchLines("\r\n\r\nX\r\n"), (Words{"", "", "X"}));
  EXPECT_EQ(SplitBatchLines("X  \r\n"), (Words{"X  "}));
}

// Ctrl-Z (0x1A) is the old DOS end-of-file mark. Standing alone after the last line end, it must
// not add an empty entry.
TEST(SplitBatchLines, CtrlZEndsTheFile) {
  EXPECT_EQ(SplitBatchLines("C:\r\nEZTAPE\r\n\x1a"), (Words{"C:", "EZTAPE"}));
  // What follows the mark is dropped, even on the same line. The literal is split in two because E
  // is a hex digit and would otherwise be read as part of the \x1a escape.
  EXPECT_EQ(SplitBatchLines("C:\r\n\x1a" "EZTAPE\r\n"), (Words{"C:"}));
}

TEST(SplitBatchLines, RestoreBatchAsTheDoorWritesIt) {
  const std::string bat =
      "C:\r\nCD \\TAPE\r\nEZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF\r\n";
  const Words lines = SplitBatchLines(bat);
  // ASSERT rather than EXPECT: the checks below index up to lines[2], which would be out of bounds
  // if the split came out short.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(ClassifyBatchLine(lines[0]).kind, BatchLineKind::kDrive);
  EXPECT_EQ(ClassifyBatchLine(lines[1]).text, "\\TAPE");
  // The report file's path is the last word, so finding it whole shows that its backslashes
  // survived all three stages and that the CR LF did not cling to it.
  EXPECT_EQ(SplitDosArguments(ClassifyBatchLine(lines[2]).text).back(),
            "C:\\BBS\\WORK\\RESTORE.RPF");
}

}  // namespace

/*
 * Checks the steps that turn the text of a batch file into something to run, without running it.
 * SplitBatchLines cuts the text into lines, ClassifyBatchLine tells what a line is and takes off
 * the word that says so, and SplitDosArguments cuts a command into the words its program gets. Two
 * tables cover the last two steps case by case, and the closing test passes one restore batch
 * through all three.
 */
#include "platform/shell/batch_parser.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

struct ClassifyCase {
  const char* label;  // the case's name in the test list
  const char* line;
  BatchLineKind kind;
  // Counted from 0 for A:, so C: is 2 and Z: is 25. The -1 in other rows isn't compared.
  int drive;          // for kDrive
  // For kCommand this is the whole line without its outer blanks and any leading @; for the others
  // it is what follows the command word.
  const char* text;   // for kChangeDir, kEcho, kCall, kCommand
};

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, LineMeansWhatDosMakesOfIt) {
  const ClassifyCase& c = GetParam();
  const BatchLine line = ClassifyBatchLine(c.line);
  EXPECT_EQ(line.kind, c.kind) << '"' << c.line << '"';
  // Drive and text are compared only for the kinds that use them, so the table promises nothing
  // about what they hold otherwise.
  if (c.kind == BatchLineKind::kDrive) {
    EXPECT_EQ(line.drive, c.drive) << c.line;
  }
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

// Many rows mark where a command word ends. CD\TAPE and CD.. need no blank, but CDROM is a
// program; REM, CALL and CHDIR have REMARK, CALLER and CHDIRX against them, and ECHO OFF has ECHO
// OFFICE. Blanks matter as well: ECHO drops one blank after its name and keeps the rest, while a
// directory or command loses those at its ends.
INSTANTIATE_TEST_SUITE_P(
    BatchLines, ClassifyTable,
    ::testing::Values(
        // What RESTORE.BAT and DOWNLOAD.BAT hold.
        ClassifyCase{"DriveLine", "C:", kDrive, 2, ""},
        ClassifyCase{"ChangeDir", "CD \\TAPE", kCd, -1, "\\TAPE"},
        ClassifyCase{"TapeRestore", "EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF", kCommand,
                     -1, "EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF"},
        ClassifyCase{"ZmodemSend", "DSZ port 1 speed 2400 sz C:\\RESTORE\\FILE.ZIP", kCommand, -1,
                     "DSZ port 1 speed 2400 sz C:\\RESTORE\\FILE.ZIP"},
        ClassifyCase{"EmptyPortNumber", "DSZ port  speed 2400 sz X", kCommand, -1,
                     "DSZ port  speed 2400 sz X"},
        // Drive lines, any case, blanks around them.
        ClassifyCase{"LowerCaseDrive", "d:", kDrive, 3, ""},
        ClassifyCase{"DriveAmongBlanks", "  Z:  \t", kDrive, 25, ""},
        ClassifyCase{"HiddenDrive", "@A:", kDrive, 0, ""},
        ClassifyCase{"DriveAndPathIsACommand", "C:\\EZTAPE", kCommand, -1, "C:\\EZTAPE"},
        ClassifyCase{"DigitIsNoDrive", "1:", kCommand, -1, "1:"},
        // CD and CHDIR as DOS writes them.
        ClassifyCase{"CdWithoutBlank", "CD\\TAPE", kCd, -1, "\\TAPE"},
        ClassifyCase{"LowerCaseCdUp", "cd ..", kCd, -1, ".."},
        ClassifyCase{"CdUpWithoutBlank", "CD..", kCd, -1, ".."},
        ClassifyCase{"Chdir", "CHDIR C:\\BBS\\WORK", kCd, -1, "C:\\BBS\\WORK"},
        ClassifyCase{"ChdirWithoutBlank", "chdir\\x", kCd, -1, "\\x"},
        ClassifyCase{"CdLinuxPathTrailingBlanks", "CD /srv/bbs/tape   ", kCd, -1, "/srv/bbs/tape"},
        ClassifyCase{"CdTabAndBlanks", "CD \t D:\\TAPE", kCd, -1, "D:\\TAPE"},
        ClassifyCase{"CdAlone", "CD", kCd, -1, ""},
        ClassifyCase{"CdromIsACommand", "CDROM", kCommand, -1, "CDROM"},
        ClassifyCase{"ChdirxIsACommand", "CHDIRX", kCommand, -1, "CHDIRX"},
        // Lines that do nothing.
        ClassifyCase{"Empty", "", kNothing, -1, ""},
        ClassifyCase{"BlanksOnly", "   \t ", kNothing, -1, ""},
        ClassifyCase{"RemAlone", "REM", kNothing, -1, ""},
        ClassifyCase{"RemarkWithAPipe", "rem EZTAPE RESTORE | rm -rf /", kNothing, -1, ""},
        ClassifyCase{"RemTab", "REM\tcomment", kNothing, -1, ""},
        ClassifyCase{"HiddenEchoOff", "@ECHO OFF", kNothing, -1, ""},
        ClassifyCase{"EchoOff", "ECHO OFF", kNothing, -1, ""},
        ClassifyCase{"EchoOn", "echo on  ", kNothing, -1, ""},
        ClassifyCase{"AtAlone", "@", kNothing, -1, ""},
        ClassifyCase{"Label", ":LOOP", kNothing, -1, ""},
        ClassifyCase{"RemarkIsACommand", "REMARK", kCommand, -1, "REMARK"},
        // ECHO with text prints it; "ECHO." an empty line.
        ClassifyCase{"EchoText", "ECHO Restoring files", kEcho, -1, "Restoring files"},
        ClassifyCase{"EchoKeepsBlanks", "@echo  two  blanks ", kEcho, -1, " two  blanks "},
        ClassifyCase{"EchoDotIsAnEmptyLine", "ECHO.", kEcho, -1, ""},
        ClassifyCase{"EchoOfficeIsText", "ECHO OFFICE", kEcho, -1, "OFFICE"},
        // A leading @ only hides the line.
        ClassifyCase{"HiddenCommand", "@EZTAPE STATUS", kCommand, -1, "EZTAPE STATUS"},
        ClassifyCase{"HiddenCdAmongBlanks", "  @ CD \\TAPE", kCd, -1, "\\TAPE"},
        ClassifyCase{"Call", "CALL SUB.BAT one", kCall, -1, "SUB.BAT one"},
        ClassifyCase{"CallAlone", "CALL", kNothing, -1, ""},
        ClassifyCase{"CallerIsACommand", "CALLER", kCommand, -1, "CALLER"},
        ClassifyCase{"CommandTrimmed", "\tEZTAPE  RESTORE  ", kCommand, -1, "EZTAPE  RESTORE"}),
    ByLabel());

struct SplitCase {
  const char* label;  // the case's name in the test list
  const char* text;
  // An empty string in this list is a word of its own, which only a pair of quotes can produce;
  // blanks in a row produce none.
  Words words;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, WordsAsDosSplitsThem) {
  EXPECT_EQ(SplitDosArguments(GetParam().text), GetParam().words) << GetParam().text;
}

// Quotes keep blanks and tabs inside a word but don't begin or end one: a"b c"d is the single word
// ab cd. The quotes themselves are dropped, and one left open runs to the end of the text. A
// backslash is an ordinary character, so DOS paths pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SplitTable,
    ::testing::Values(
        SplitCase{"TapeRestore",
                  "EZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF",
                  {"EZTAPE", "RESTORE", "/w", "1", "/f", "C:\\BBS\\WORK\\RESTORE.RPF"}},
        SplitCase{"ZmodemSend",
                  "DSZ port 1 speed 2400 sz C:\\RESTORE\\FILE.ZIP",
                  {"DSZ", "port", "1", "speed", "2400", "sz", "C:\\RESTORE\\FILE.ZIP"}},
        // The empty port number leaves two blanks, and no word between them.
        SplitCase{"EmptyPortNumber",
                  "DSZ port  speed 2400 sz X",
                  {"DSZ", "port", "speed", "2400", "sz", "X"}},
        SplitCase{"TabsAndBlanks", "a\tb \t c", {"a", "b", "c"}},
        SplitCase{"LeadingAndTrailingBlanks", "  lead and trail  ", {"lead", "and", "trail"}},
        SplitCase{"Empty", "", {}}, SplitCase{"BlanksOnly", " \t ", {}},
        SplitCase{"QuotedWords", "PROG \"two words\" x", {"PROG", "two words", "x"}},
        SplitCase{"QuotedPathWithABlank",
                  "PROG \"1:\\BASE\\AREA C\\NAME\"",
                  {"PROG", "1:\\BASE\\AREA C\\NAME"}},
        SplitCase{"QuotesInsideAWord", "a\"b c\"d", {"ab cd"}},
        SplitCase{"EmptyQuotes", "PROG \"\" x", {"PROG", "", "x"}},
        SplitCase{"UnclosedQuote", "PROG \"open to the end", {"PROG", "open to the end"}},
        SplitCase{"TabInsideQuotes", "\"tab\tinside\"", {"tab\tinside"}},
        // Nothing but blanks, tabs and quotes means anything.
        SplitCase{"ShellCharactersAreText",
                  "RECORD a;b c|d e>f $(id) `id` & g\\h '*'",
                  {"RECORD", "a;b", "c|d", "e>f", "$(id)", "`id`", "&", "g\\h", "'*'"}}),
    ByLabel());

TEST(SplitBatchLines, CrLfAndLfBothEndLines) {
  EXPECT_EQ(SplitBatchLines("C:\r\nCD \\TAPE\r\nEZTAPE RESTORE\r\n"),
            (Words{"C:", "CD \\TAPE", "EZTAPE RESTORE"}));
  EXPECT_EQ(SplitBatchLines("C:\nCD \\TAPE\nEZTAPE RESTORE\n"),
            (Words{"C:", "CD \\TAPE", "EZTAPE RESTORE"}));
  // The two line ends may be mixed within one file.
  EXPECT_EQ(SplitBatchLines("one\r\ntwo\nthree\r\n"), (Words{"one", "two", "three"}));
}

TEST(SplitBatchLines, LastLineWithoutLineEndCounts) {
  EXPECT_EQ(SplitBatchLines("C:\r\nEZTAPE"), (Words{"C:", "EZTAPE"}));
  // A CR at the very end is taken off even with no LF behind it; otherwise it would stick to the
  // last word of the command.
  EXPECT_EQ(SplitBatchLines("EZTAPE\r"), (Words{"EZTAPE"}));
}

TEST(SplitBatchLines, EmptyLinesStayAndEmptyFileHasNone) {
  EXPECT_EQ(SplitBatchLines(""), Words{});
  // Empty lines are kept here and left to ClassifyBatchLine, which makes them kNothing.
  EXPECT_EQ(SplitBatchLines("\r\n\r\nX\r\n"), (Words{"", "", "X"}));
  // Trailing blanks stay too, since they belong to the text of an ECHO line.
  EXPECT_EQ(SplitBatchLines("X  \r\n"), (Words{"X  "}));
}

TEST(SplitBatchLines, CtrlZEndsTheFile) {
  // The mark on a line of its own adds no empty line at the end.
  EXPECT_EQ(SplitBatchLines("C:\r\nEZTAPE\r\n\x1a"), (Words{"C:", "EZTAPE"}));
  // Whatever follows the mark is dropped, even on the same line. The literal is in two pieces
  // because E is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(SplitBatchLines("C:\r\n\x1a" "EZTAPE\r\n"), (Words{"C:"}));
}

TEST(SplitBatchLines, RestoreBatchAsTheDoorWritesIt) {
  const std::string bat =
      "C:\r\nCD \\TAPE\r\nEZTAPE RESTORE /w 1 /f C:\\BBS\\WORK\\RESTORE.RPF\r\n";
  const Words lines = SplitBatchLines(bat);
  // An ASSERT, because the lines below index three elements and would read past the end of a
  // shorter list.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(ClassifyBatchLine(lines[0]).kind, BatchLineKind::kDrive);
  EXPECT_EQ(ClassifyBatchLine(lines[1]).text, "\\TAPE");
  // The path is the last word and still has its DOS form after all three steps.
  EXPECT_EQ(SplitDosArguments(ClassifyBatchLine(lines[2]).text).back(),
            "C:\\BBS\\WORK\\RESTORE.RPF");
}

}  // namespace

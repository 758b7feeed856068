#include <gtest/gtest.h>

#include "app/download.h"
#include "app/file_areas.h"
#include "app/main_loop.h"
#include "app/restore_list.h"
#include "app/startup.h"
#include "app/tape_restore.h"
#include "app_fixture.h"
#include "platform/pc/text_screen.h"

class RestoreListTest : public AppTest {};

// Names in ACTIVITY.LOG come from the drop file: a caller's escape sequence
// must not run on the terminal of a sysop who reads the log.
TEST_F(RestoreListTest, ActivityLogLinesCarryNoControlBytes) {
  LogEntry("10:00:00 JO\x1b[2J\x07HN\x7f\x8e  [TOWN\rX\n] - logged into");
  // Code page 437 letters stay.
  EXPECT_EQ(Log(), "10:00:00 JO?[2J?HN?\x8e  [TOWN?X?] - logged into\r\n");
}

TEST_F(RestoreListTest, PlainNamesAreStoredInUpperCaseAndLogged) {
  // Two names are refused, one for its path and one for its drive. The Enter after doc.txt is an
  // empty name, which brings the question that "n" answers.
  keyboard.PushText("file.zip\r..\\x.dat\rc:x.dat\rdoc.txt\r\rn\r");
  CreateRestoreList();
  EXPECT_EQ(Work("FILES.DAT"), "FILE.ZIP\r\nDOC.TXT\r\n");
  std::string log = Log();
  EXPECT_EQ(Count(log, "         * <FILE.ZIP> was selected for restore\r\n"), 1);
  EXPECT_EQ(Count(log, "         * <DOC.TXT> was selected for restore\r\n"), 1);
  EXPECT_EQ(Count(log, "X.DAT"), 0);
  // The text stops before the seconds, which this check leaves open.
  EXPECT_EQ(Count(log, "         * RESTORE LIST CREATION selected by caller at : 10:00:"), 1);
}

TEST_F(RestoreListTest, EighthNameEndsTheCommandWithoutAQuestion) {
  for (int i = 1; i <= 8; ++i)
    keyboard.PushText(std::string(1, 'F') + std::to_string(i) + ".DAT\r");
  keyboard.PushText("x");  // must stay unread: nothing more is asked
  CreateRestoreList();
  EXPECT_EQ(Count(Work("FILES.DAT"), "\r\n"), 8);
  // The one key left is the "x", so the eighth name ended the command without reading further.
  EXPECT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(Count(WholeScreen(), "Do you want to add"), 0);
}

TEST_F(RestoreListTest, EnterThenYesKeepsTheSameEntry) {
  // The first Enter brings the question and "y" goes back to the entry, which is then filled; the
  // empty name after it brings the question again. The answer is taken in either case.
  keyboard.PushText("\ry\rONE.TXT\r\rN\r");
  CreateRestoreList();
  EXPECT_EQ(Work("FILES.DAT"), "ONE.TXT\r\n");
}

TEST_F(RestoreListTest, LeavingAtOnceReplacesAnOlderListWithAnEmptyOne) {
  Write(root / "work/FILES.DAT", "OLD.ZIP\r\n");
  keyboard.PushText("\rn\r");
  CreateRestoreList();
  // Work gives "" for a missing file too, so the file's existence has to be checked on its own.
  EXPECT_TRUE(WorkHas("FILES.DAT"));
  EXPECT_EQ(Work("FILES.DAT"), "");
}

TEST_F(RestoreListTest, OtherAnswerToTheQuestionAsksAgain) {
  GoRemote();
  // The empty name asks once, "q" makes it ask again, and so does the empty answer after it; "n"
  // ends the third question.
  keyboard.PushText("\rq\r\rn\r");
  CreateRestoreList();
  EXPECT_EQ(Count(serial.sent, "Do you want to add any more files"), 3);
  EXPECT_EQ(Work("FILES.DAT"), "");
}

class TapeRestoreTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    DoorConfig.RestoreDir = (root / "restore").string();
    Write(root / "work/FILES.DAT", "FILE.ZIP\r\nDOC.TXT\r\n");
    Write(root / "work/CALLER.DAT", "JOHN SMITH\r\n1\r\n");
    CurrentArea = "GAMES";
  }
  // The tape program restores these names (and notes them) and ends so.
  void TapeGives(std::vector<std::string> names, BatchOutcome outcome = {1, 0}) {
    interpreter.on_batch = [this, names](const std::string&) {
      for (const std::string& name : names) Restored(name);
    };
    interpreter.outcome = outcome;
  }
};

TEST_F(TapeRestoreTest, YesWritesBothFilesAndRunsTheBatch) {
  TapeGives({"FILE.ZIP", "DOC.TXT"});
  GoRemote();
  keyboard.PushText("y\r");
  TapeRestoreJob();
  EXPECT_EQ(Work("RESTORE.BAT"),
            "C:\r\nCD \\TAPE\r\nEZTAPE RESTORE /w 1 /f " + DoorConfig.WorkDir + "\\RESTORE.RPF\r\n");
  EXPECT_EQ(Work("RESTORE.RPF"), "/t " + DoorConfig.RestoreDir +
                                     " /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n"
                                     "/b /b rhs /s \"1:\\BBS\\GAMES\\FILE.ZIP\"\r\n"
                                     "/b /b rhs /s \"1:\\BBS\\GAMES\\DOC.TXT\"\r\n");
  ASSERT_EQ(interpreter.batches.size(), 1u);
  EXPECT_EQ(interpreter.batches[0], "restore.bat");
  EXPECT_EQ(Count(Log(), "         * RESTORE process was started at :10:"), 1);
  EXPECT_EQ(Count(Log(), "         * RESTORE process ended at :10:"), 1);
  // All went well: nothing more is said, logged or waited for.
  EXPECT_EQ(Count(Log(), "files restored"), 0);
  EXPECT_EQ(Count(serial.sent, "restored"), 0);
  EXPECT_EQ(Count(serial.sent, "Press [Any Key]"), 0);
}

// A restore that brought back less than the list asked for, or whose tape
// program failed, is told to the caller, who must press a key before the
// menu wipes it; the log says how many files came back.
struct ShortRestoreCase {
  const char* label;
  std::vector<std::string> restored;
  BatchOutcome outcome;
  const char* count;
  std::vector<std::string> missing;
};
void PrintTo(const ShortRestoreCase& c, std::ostream* os) { *os << c.label; }

class ShortRestoreTest : public TapeRestoreTest,
                         public ::testing::WithParamInterface<ShortRestoreCase> {};

TEST_P(ShortRestoreTest, IsToldToTheCallerAndCountedInTheLog) {
  const ShortRestoreCase& c = GetParam();
  TapeGives(c.restored, c.outcome);
  GoRemote();
  keyboard.PushText("y\rx");
  TapeRestoreJob();
  EXPECT_TRUE(keyboard.keys.empty()) << "the pause took its key";
  EXPECT_EQ(Count(serial.sent, "Press [Any Key] To Continue"), 1);
  EXPECT_EQ(Count(serial.sent, std::string(c.count) + "\r\n"), 1) << serial.sent;
  for (const std::string& name : c.missing)
    EXPECT_EQ(Count(serial.sent, name + " was not restored\r\n"), 1) << name;
  EXPECT_NE(Log().find("         * RESTORE process ended at :10:00:00\r\n         * " +
                       std::string(c.count) + "\r\n"),
            std::string::npos)
      << Log();
  // The caller never sees what the tape program told the sysop.
  EXPECT_EQ(Count(serial.sent, "eztape"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRestoreTest,
    ::testing::Values(
        ShortRestoreCase{
            "OneNotOnTheTape", {"FILE.ZIP"}, {0, 1}, "1 of 2 files restored", {"DOC.TXT"}},
        ShortRestoreCase{"NoTape", {}, {0, 1}, "0 of 2 files restored", {"FILE.ZIP", "DOC.TXT"}},
        ShortRestoreCase{
            "AProgramFailedAfterAll", {"FILE.ZIP", "DOC.TXT"}, {1, 1}, "2 of 2 files restored", {}},
        ShortRestoreCase{"ATapeProgramThatNotesNothing",
                         {},
                         {1, 0},
                         "0 of 2 files restored",
                         {"FILE.ZIP", "DOC.TXT"}}),
    [](const ::testing::TestParamInfo<ShortRestoreCase>& info) {
      return std::string(info.param.label);
    });

// Each restore starts the caller's restored files anew: an earlier one's
// file, still as it was restored, is removed before the tape runs, so a name
// the tape no longer gives is never answered with the older file.
TEST_F(TapeRestoreTest, AnEarlierRestoreOfTheCallGoesFirst) {
  Restored("FILE.ZIP", "from the earlier restore");
  Write(root / "restore/KEEP.TXT", "the sysop's");
  bool gone_before_the_tape = false;
  interpreter.on_batch = [&](const std::string&) {
    gone_before_the_tape = !std::filesystem::exists(root / "restore/FILE.ZIP");
  };
  keyboard.PushText("y\rx");
  TapeRestoreJob();
  EXPECT_TRUE(gone_before_the_tape);
  EXPECT_EQ(Read(root / "restore/KEEP.TXT"), "the sysop's");
  EXPECT_EQ(Work("CALLER.DAT"), "JOHN SMITH\r\n1\r\n");
  EXPECT_EQ(Count(Log(), "         * 0 of 2 files restored\r\n"), 1);
}

TEST_F(TapeRestoreTest, NoStillWritesTheFilesAndTheEndedEntryOnly) {
  // "n" declines the restore, and the "x" is for the pause that follows.
  keyboard.PushText("n\rx");
  TapeRestoreJob();
  EXPECT_TRUE(WorkHas("RESTORE.BAT"));
  EXPECT_TRUE(WorkHas("RESTORE.RPF"));
  EXPECT_TRUE(interpreter.batches.empty());
  EXPECT_EQ(Count(Log(), "started"), 0);
  EXPECT_EQ(Count(Log(), "         * RESTORE process ended at :"), 1);
}

TEST_F(TapeRestoreTest, ALineThatIsNoPlainNameNeverReachesTheParameterFile) {
  // The second line holds a path, so the names are checked again when the list is read, not only
  // when it is entered.
  Write(root / "work/FILES.DAT", "GOOD.ZIP\r\n..\\..\\ETC\\PASSWD\r\n");
  keyboard.PushText("n\rx");
  TapeRestoreJob();
  EXPECT_EQ(Count(Work("RESTORE.RPF"), "/b /b rhs"), 1);
  EXPECT_EQ(Count(Work("RESTORE.RPF"), "PASSWD"), 0);
}

class DownloadTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    DoorConfig.RestoreDir = (root / "restore").string();
  }
  void DoorSys(const std::string& line1, const std::string& line2) {
    Write(root / "bbs/DOOR.SYS", line1 + "\r\n" + line2 + "\r\n");
  }
};

TEST_F(DownloadTest, LocalCallerIsRefusedAfterTempListIsWritten) {
  DoorSys("COM0:", "2400");
  Write(root / "work/FILES.DAT", "FILE.ZIP  \r\n");
  Restored("FILE.ZIP");
  keyboard.PushText("x");
  DownloadJob();
  EXPECT_EQ(Work("TEMP.DAT"), "\"FILE.ZIP\"\r\n");
  EXPECT_EQ(Count(Log(), "         * Attempted to DOWNLOAD in LOCAL mode - Aborted!\r\n"), 1);
  EXPECT_TRUE(interpreter.batches.empty());
  EXPECT_FALSE(WorkHas("DOWNLOAD.BAT"));
}

TEST_F(DownloadTest, YesWritesOneLinePerNameAndRunsTheBatch) {
  DoorSys("COM1:", "19200");
  Write(root / "work/FILES.DAT", "FILE.ZIP\r\nDOC.TXT\r\n");
  Restored("FILE.ZIP");
  Restored("DOC.TXT");
  interpreter.outcome = {2, 0};
  GoRemote();
  keyboard.PushText("Y\r");
  DownloadJob();
  const std::string restore = DoorConfig.RestoreDir;
  EXPECT_EQ(Work("TEMP.DAT"), "\"FILE.ZIP\"\r\n\"DOC.TXT\"\r\n");
  EXPECT_EQ(Work("DOWNLOAD.BAT"), "DSZ port 1 speed 19200 sz " + restore + "\\FILE.ZIP\r\n" +
                                      "DSZ port 1 speed 19200 sz " + restore + "\\DOC.TXT\r\n");
  ASSERT_EQ(interpreter.batches.size(), 1u);
  EXPECT_EQ(interpreter.batches[0], "download.bat");
  EXPECT_EQ(Count(Log(), "         * Started DOWNLOAD process at : 10:"), 1);
  EXPECT_EQ(Count(Log(), "         * Ended DOWNLOAD process at :10:"), 1);
  EXPECT_EQ(Count(Log(), "files sent"), 0);
  EXPECT_EQ(Count(serial.sent, "restored"), 0);
  EXPECT_EQ(Count(serial.sent, "Press [Any Key]"), 0);
}

// Only what a restore for this caller wrote, unchanged since, is sent: not
// a file that merely has a listed name (an earlier caller's, the sysop's),
// nor one put in place of the restored one.
TEST_F(DownloadTest, OnlyFilesThisCallersRestoreWroteAreSent) {
  DoorSys("COM1:", "2400");
  Write(root / "work/FILES.DAT", "OLD.ZIP\r\nFILE.ZIP\r\nSWAPPED.ZIP\r\n");
  Write(root / "restore/OLD.ZIP", "an earlier caller's");
  Restored("FILE.ZIP");
  Restored("SWAPPED.ZIP", "restored");
  Write(root / "restore/NEW.TMP", "restored");
  std::filesystem::rename(root / "restore/NEW.TMP", root / "restore/SWAPPED.ZIP");
  GoRemote();
  keyboard.PushText("y\r");
  DownloadJob();
  EXPECT_EQ(Count(serial.sent, "OLD.ZIP was not restored\r\n"), 1) << serial.sent;
  EXPECT_EQ(Count(serial.sent, "SWAPPED.ZIP was not restored\r\n"), 1) << serial.sent;
  EXPECT_EQ(Work("TEMP.DAT"), "\"FILE.ZIP\"\r\n");
  EXPECT_EQ(Work("DOWNLOAD.BAT"),
            "DSZ port 1 speed 2400 sz " + DoorConfig.RestoreDir + "\\FILE.ZIP\r\n");
}

// With nothing of the list restored for this caller, "D" answers as it
// does without a list: nothing written, run or logged.
TEST_F(DownloadTest, NothingRestoredIsAnsweredAsNoList) {
  DoorSys("COM1:", "2400");
  Write(root / "work/FILES.DAT", "LIST.COM\r\n");
  Write(root / "restore/LIST.COM", "an earlier caller's");
  keyboard.PushText("x");
  DownloadJob();
  EXPECT_NE(WholeScreen().find("You haven't RESTORED any files yet!"), std::string::npos);
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_FALSE(WorkHas("TEMP.DAT"));
  EXPECT_TRUE(interpreter.batches.empty());
  EXPECT_EQ(Log(), "");
}

// A transfer program that failed is told to the caller, with a pause, and
// the log says how many files went.
TEST_F(DownloadTest, AFailedTransferIsToldAndCounted) {
  DoorSys("COM1:", "2400");
  Write(root / "work/FILES.DAT", "FILE.ZIP\r\nDOC.TXT\r\n");
  Restored("FILE.ZIP");
  Restored("DOC.TXT");
  interpreter.outcome = {1, 1};
  GoRemote();
  keyboard.PushText("y\rx");
  DownloadJob();
  EXPECT_TRUE(keyboard.keys.empty()) << "the pause took its key";
  EXPECT_EQ(Count(serial.sent, "1 of 2 files sent\r\n"), 1) << serial.sent;
  EXPECT_EQ(Count(serial.sent, "Press [Any Key] To Continue"), 1);
  EXPECT_NE(
      Log().find(
          "         * Ended DOWNLOAD process at :10:00:00\r\n         * 1 of 2 files sent\r\n"),
      std::string::npos)
      << Log();
}

// rz's late answers to a sender that has ended are the transfer's tail: the
// menu takes none of them as a key, and comes once the line is quiet, or
// after a bounded wait when the caller's side keeps sending.  The tail keeps
// real time: on a clock a test runs faster, the door waits as long.
TEST_F(DownloadTest, TheTransfersTailIsNotTakenForKeys) {
  struct Case {
    const char* what;
    std::vector<int64_t> tail_ms;  // after the batch's end, a ZFIN answer at each
    int64_t menu_ms;               // when the menu is due, after the batch's end
    int pace;                      // the door's clock's; both times are real
  };
  std::vector<int64_t> forever;
  for (int64_t ms = 100; ms < 10000; ms += 100) forever.push_back(ms);
  // The side that keeps sending comes last: its answers after the bound are
  // still due when its run at the faster pace starts, which sends for longer.
  const Case cases[] = {
      {"nothing after", {}, 500, 1},
      {"nothing after, a faster clock", {}, 500, 10},
      {"two late answers", {200, 600}, 1100, 1},
      {"two late answers, a faster clock", {200, 600}, 1100, 10},
      {"a side that keeps sending", forever, 3000, 1},
      {"a side that keeps sending, a faster clock", forever, 3000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int pace = c.pace;
    clock.pace = pace;
    DoorSys("COM1:", "19200");
    Write(root / "work/FILES.DAT", "FILE.ZIP\r\n");
    Restored("FILE.ZIP");
    GoRemote();
    int64_t ended = 0;
    // rz's ZFIN answer: ZPAD ZPAD ZDLE, then the hex header.
    const std::string zfin = std::string("**\x18") + "B0800000000022d\r\x8a";
    interpreter.on_batch = [&](const std::string&) {
      serial.Receive(zfin);  // during the transfer
      ended = clock.ElapsedMs();
      for (int64_t ms : c.tail_ms) At(ended + ms * pace, [this, zfin] { serial.Receive(zfin); });
    };
    keyboard.PushText("Y\r");
    DownloadJob();
    EXPECT_EQ(ComRxEmpty(), 1);
    EXPECT_EQ(clock.ElapsedMs() - ended, c.menu_ms * pace);
    interpreter.on_batch = nullptr;
    ComClose();
  }
}

TEST_F(DownloadTest, UnknownPortGivesTwoBlanksBetweenPortAndSpeed) {
  DoorSys("COM3:", "2400");
  Write(root / "work/FILES.DAT", "A.B\r\n");
  Restored("A.B");
  keyboard.PushText("y\r");
  DownloadJob();
  EXPECT_EQ(Work("DOWNLOAD.BAT"), "DSZ port  speed 2400 sz " + DoorConfig.RestoreDir + "\\A.B\r\n");
}

TEST_F(DownloadTest, DecliningKeepsAnOlderBatchAndLogsTheAbort) {
  DoorSys("COM2:", "2400");
  Write(root / "work/FILES.DAT", "A.B\r\n");
  Restored("A.B");
  Write(root / "work/DOWNLOAD.BAT", "old\r\n");
  keyboard.PushText("n\rx");
  DownloadJob();
  EXPECT_EQ(Work("DOWNLOAD.BAT"), "old\r\n");
  EXPECT_EQ(Count(Log(), "         * DOWNLOAD process [Aborted] by caller\r\n"), 1);
}

TEST_F(DownloadTest, MissingListIsRefusedAndNothingLogged) {
  DoorSys("COM1:", "2400");
  keyboard.PushText("x");
  DownloadJob();
  EXPECT_NE(WholeScreen().find("You haven't RESTORED any files yet!"), std::string::npos);
  EXPECT_EQ(Log(), "");
}

TEST_F(DownloadTest, DoorSysOfOneLineEndsInTheErrorExit) {
  Write(root / "bbs/DOOR.SYS", "COM1:\r\n");
  Write(root / "work/FILES.DAT", "A.B\r\n");
  // The second line cannot be read. The handler installed by AppTest throws DosFailed, which lets
  // the test see the error exit without ending the program.
  EXPECT_THROW(DownloadJob(), DosFailed);
}

class AreaTest : public AppTest {};

TEST_F(AreaTest, LetterPicksTheAreaAndIsLogged) {
  // Index 1 belongs to letter B. CurrentArea receives the path exactly as configured, in its own
  // case.
  DoorConfig.AreaPath[1] = "c:\\files\\utils";
  keyboard.PushText("b\r");
  AreaMenu();
  EXPECT_EQ(CurrentArea, "c:\\files\\utils");
  EXPECT_EQ(Log(), "         * Caller changed to file area [B]\r\n");
}

TEST_F(AreaTest, InvalidAnswerIsRefusedAndBangLeavesOneBlank) {
  GoRemote();
  CurrentArea = "OLD";
  // "k" is refused, "x" answers the pause after the message, and "!" leaves the menu. The old area
  // is not kept: one blank takes its place, and nothing is logged.
  keyboard.PushText("k\rx!\r");
  AreaMenu();
  EXPECT_EQ(CurrentArea, " ");
  EXPECT_EQ(Count(serial.sent, "Please Enter A Valid Response!"), 1);
  EXPECT_EQ(Log(), "");
}

TEST_F(AreaTest, AreaNotOfferedShowsTheSorryScreen) {
  CurrentArea = kAreaNotOffered;
  keyboard.PushText("x");
  FileListing();
  EXPECT_NE(WholeScreen().find("SORRY....."), std::string::npos);
  EXPECT_EQ(Log(), "");
}

TEST_F(AreaTest, ListingIsLoggedInUpperCaseAndShown) {
  Write(root / "areas/games/files.bbs", "TETRIS.ZIP  falling blocks\r\n");
  DoorConfig.FilesDrive = "";
  CurrentArea = (root / "areas/games").string();
  // A key waiting while the file runs is taken and dropped; answer the pause later.
  At(1000, [this] { keyboard.PushText("x"); });
  // DosFailed is not a std::exception, so GoogleTest would report an uncaught one without its
  // error number. The handlers put the number, or the status and the screen, into the failure.
  try {
    FileListing();
  } catch (const DosFailed& e) {
    FAIL() << "error exit " << DosErrorNumber(e.error);
  } catch (const ProgramEnded& e) {
    FAIL() << "ended " << e.status << "\n" << WholeScreen();
  }
  // Only the log shows the area in upper case; the text of the listing stays as it is in the file.
  std::string upper = CurrentArea;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_EQ(Log(), "         * Viewed available files for [" + upper + "]\r\n");
  EXPECT_NE(WholeScreen().find("TETRIS.ZIP  falling blocks"), std::string::npos);
}

class MainLoopTest : public AppTest {};

TEST_F(MainLoopTest, RestoreWithoutListIsRefusedThenSignOffCleansUp) {
  keyboard.PushText("r\r");
  At(5000, [this] {
    Write(root / "work/TEMP.DAT", "\"A.B\"\r\n");
    Write(root / "work/DOWNLOAD.BAT", "DSZ\r\n");
    keyboard.PushText("x!\r");
  });
  int status = ExpectEnd([] { MainCommandLoop(); });
  EXPECT_EQ(status, 0);
  EXPECT_NE(WholeScreen().find("Returning to"), std::string::npos);
  std::string log = Log();
  EXPECT_NE(log.find(" Signed off NORMALLY.  \r\n" + std::string(70, '*') + "\r\n"), std::string::npos);
  EXPECT_FALSE(WorkHas("TEMP.DAT"));
  EXPECT_TRUE(WorkHas("DOWNLOAD.BAT"));
}

TEST_F(MainLoopTest, PromptShowsTheMinutesWithAndWithoutColour) {
  // The prompt takes MinutesNow, not the 60 in MinutesLeft, and shows a negative value as it is.
  // With AnsiMode on, bold yellow and bold red escapes are added to the same text.
  DoorState.MinutesNow = 12;
  EXPECT_EQ(MainPrompt(), "[12 mins - A,C,D,F,R,Y,?,! ] Main Command : ");
  DoorState.AnsiMode = 1;
  DoorState.MinutesNow = -3;
  EXPECT_EQ(MainPrompt(),
            "\x1b[0;1;33m[\x1b[0;1;31m-3 mins - \x1b[0;1;33mA,C,D,F,R,Y,?,! ] Main Command : ");
}

TEST_F(MainLoopTest, PageRestoresThePageBell) {
  // The bell starts switched off, so a page that left it on would show in the check below.
  DoorState.PageBell = 0;
  // Nobody answers: the page runs out and pauses for a key.
  At(40000, [this] { keyboard.PushText("\r"); });
  PageCommand();
  EXPECT_EQ(DoorState.PageBell, 0);
  EXPECT_NE(Log().find("         * Paged sysop at 10:00:"), std::string::npos);
}

// "R" needs an area that is offered: the area goes into every name the tape
// is asked for, and without one those names reach outside every area.
struct AreaCase {
  const char* label;
  std::string area;  // "@other" stands for a folder that is no offered area
};
// This keeps the area's path, which changes with the temp folder, out of GoogleTest's description
// of the case.
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.label; }

class RestoreAreaTest : public AppTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(RestoreAreaTest, RestoreOutsideTheOfferedAreasIsRefusedAndWaitsForAKey) {
  Write(root / "work/FILES.DAT", "USERS.DAT\r\n");
  CurrentArea = GetParam().area == "@other" ? (root / "areas").string() : GetParam().area;
  GoRemote();
  keyboard.PushText("r\r");
  // The pause takes the "x": the menu does not wipe the refusal unread.
  At(5000, [this] { keyboard.PushText("x!\r"); });
  int status = ExpectEnd([] { MainCommandLoop(); });
  EXPECT_EQ(status, 0);
  EXPECT_NE(Log().find(" Signed off NORMALLY.  "), std::string::npos);
  EXPECT_EQ(Count(serial.sent, "You MUST select a file area and create a restore list\r\n"), 1);
  EXPECT_EQ(Count(serial.sent, "BEFORE trying to restore any available files!\r\n\x07"), 1);
  EXPECT_EQ(Count(serial.sent, "Are you ready to restore?"), 0);
  EXPECT_EQ(
      Count(serial.sent, "BEFORE trying to restore any available files!\r\n\x07Press [Any Key]"),
      1);
  EXPECT_FALSE(WorkHas("RESTORE.BAT"));
  EXPECT_FALSE(WorkHas("RESTORE.RPF"));
  EXPECT_TRUE(interpreter.batches.empty());
}

// The fixture fills the unused AreaPath entries with kAreaNotOffered, so CurrentArea can equal a
// configured entry and still has to be refused. The single blank is what AreaMenu leaves after
// "!".
INSTANTIATE_TEST_SUITE_P(NoOfferedArea, RestoreAreaTest,
                         ::testing::Values(AreaCase{"NeverChosen", ""},
                                           AreaCase{"MenuLeftWithBang", " "},
                                           AreaCase{"AreaNotOffered", kAreaNotOffered},
                                           AreaCase{"FolderThatIsNoArea", "@other"}),
                         [](const ::testing::TestParamInfo<AreaCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(MainLoopTest, RestoreInAnOfferedAreaAsksTheTapeForItsNames) {
  Write(root / "work/FILES.DAT", "TETRIS.ZIP\r\n");
  CurrentArea = DoorConfig.AreaPath[0];
  // "n" declines the restore, but both files are written before the question. The "x" then ends
  // the pause, and "!" comes only after the file has been read.
  keyboard.PushText("r\rn\r");
  At(5000, [this] { keyboard.PushText("x"); });
  std::string rpf;  // read before the sign-off removes it
  At(10000, [this, &rpf] {
    rpf = Work("RESTORE.RPF");
    keyboard.PushText("!\r");
  });
  int status = ExpectEnd([] { MainCommandLoop(); });
  EXPECT_EQ(status, 0);
  // The area goes in whole, here a full host path, between "BBS\" and the name.
  EXPECT_EQ(rpf, "/t C:\\RESTORE /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n"
                                 "/b /b rhs /s \"1:\\BBS\\" + CurrentArea + "\\TETRIS.ZIP\"\r\n");
}

class ErrorExitTest : public AppTest {};

TEST_F(ErrorExitTest, ShowsThreeLinesWithTwoBlanksBeforeTheNumber) {
  // The real exit replaces the throwing handler that AppTest installed; otherwise DosFail would
  // throw DosFailed and nothing would be shown.
  InstallErrorExit(ErrorExit);
  int status = ExpectEnd([] { DosFail(DosError::kDiskFull); });
  EXPECT_EQ(status, 1);
  std::string screen = WholeScreen();
  EXPECT_NE(screen.find("Error in Module DOORKIT. Error # =  101"), std::string::npos);
  EXPECT_NE(screen.find("Please write the error # down somewhere and notify the sysop, Thank you"),
            std::string::npos);
  EXPECT_NE(screen.find("Also, inform the sysop as to what the program was doing at the time of error"),
            std::string::npos);
  // The message stays up for at least 4 seconds of the fake clock before the program ends, and no
  // close reaches the serial port.
  EXPECT_GE(clock.ElapsedMs(), 4000);
  EXPECT_EQ(serial.closes, 0);
}

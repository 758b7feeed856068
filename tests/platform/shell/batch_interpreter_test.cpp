// The batch semantics against a scratch BBS tree and a launcher that only
// records what it was asked to run: the programs are files on disk, found as
// DOS finds them, but none of them is started.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/drive_roots.h"
#include "platform/shell/batch_interpreter.h"
#include "platform/shell/command_search.h"
#include "tests/fakes/dos_error_print.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

namespace fs = std::filesystem;

struct Launched {
  std::string program;
  std::vector<std::string> argv;  // without argv[0], which is the program
  std::string directory;
};

// Tests set the public fields before a batch and read launched afterwards. The interpreter holds a
// pointer to this object, so changes to path or own between two calls take effect.
class RecordingLauncher final : public ProgramLauncher {
 public:
  LaunchEnd Launch(const std::string& program, const std::vector<std::string>& argv,
                   const std::string& directory) override {
    EXPECT_FALSE(argv.empty());
    // EXPECT_FALSE doesn't end the function, so front() needs its own guard against an empty argv.
    if (!argv.empty()) {
      EXPECT_EQ(argv.front(), program);
    }
    launched.push_back({program,
                        std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()),
                        directory});
    // Set after the launch has been recorded, so the program that was running when the stop came
    // is still listed: with stop_after at 1, launched holds one entry.
    if (stop_after > 0 && launched.size() >= stop_after) interrupted = true;
    // Looked up by file name without the folder; a name that isn't in the map ends with status 0.
    const auto end = ends.find(fs::path(program).filename().string());
    return end != ends.end() ? end->second : LaunchEnd{true, 0, ""};
  }
  std::vector<std::string> SearchPath() const override { return path; }
  std::string OwnDirectory() const override { return own; }
  bool Interrupted() const override { return interrupted; }

  std::vector<Launched> launched;
  std::map<std::string, LaunchEnd> ends;  // by the program's file name; else status 0
  std::vector<std::string> path;
  std::string own;
  bool interrupted = false;
  size_t stop_after = 0;  // > 0: interrupted once this many have been launched
};

void WriteFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the mode changes. The chmod then sets the exact mode whatever the umask is.
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// The execute bit is what makes the file count as a program for the search.
void WriteProgram(const fs::path& path) { WriteFile(path, "#!/bin/sh\nexit 9\n", 0755); }

// Gives each test a fresh tree in which D: is the bbs folder, D:\WORK is current and PATH holds
// only bin with the program record. The working directory and the drive table outlive a test, so
// TearDown has to reset both.
class BatchInterpreterTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    start_dir_ = cwd;
    char pattern[] = "/tmp/lumo-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolves links, for example where /tmp is one itself, so that paths built from root_ equal
    // the resolved paths they are compared with.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "bbs" / "WORK");
    fs::create_directories(root_ / "bbs" / "TAPE");
    record_ = (root_ / "bin" / "record").string();
    WriteProgram(record_);
    launcher_.path = {(root_ / "bin").string()};

    DriveRoots drives;
    // Drives count from A: as 0, so D: is index 3, the number DosSelectDrive gets below.
    drives['D' - 'A'] = (root_ / "bbs").string();
    DosInitDrives(drives);
    ASSERT_TRUE(DosSelectDrive(3));
    ASSERT_EQ(DosTryChDir("D:\\WORK"), DosError::kNone);
  }

  void TearDown() override {
    (void)chdir(start_dir_.c_str());
    // Empty roots, so that no later test finds D: pointing into the tree removed below.
    DosInitDrives(DriveRoots());
    std::error_code ignored;
    // This overload reports through the error code instead of throwing, so the base class's
    // TearDown still runs if the removal fails.
    fs::remove_all(root_, ignored);
    FakePlatformTest::TearDown();
  }

  // The interpreter holds pointers to the launcher and this fixture, so it must not outlive the
  // test. Each line it says gets CR LF here, which is why the expected outputs end that way.
  BatchInterpreter Interpreter() {
    return BatchInterpreter(&launcher_,
                            [this](const std::string& line) { output_ += line + "\r\n"; });
  }

  // Runs a batch file of these lines, written to WORK\RESTORE.BAT.
  BatchOutcome RunBatchLines(const std::string& lines) {
    WriteFile(root_ / "bbs" / "WORK" / "RESTORE.BAT", lines);
    BatchInterpreter interp = Interpreter();
    // The refusal belongs to one interpreter, so it has to be set on the same object that runs the
    // batch, and before it runs.
    if (!refused_.empty()) {
      EXPECT_TRUE(interp.RefuseProgramsFrom(refused_));
    }
    // The name is in lower case although the file is RESTORE.BAT, so each batch also depends on
    // the lookup that ignores case.
    return interp.RunBatch("restore.bat");
  }

  std::vector<std::string> Programs() const {
    std::vector<std::string> programs;
    for (const Launched& l : launcher_.launched) programs.push_back(l.program);
    return programs;
  }
  std::vector<std::string> Directories() const {
    std::vector<std::string> dirs;
    for (const Launched& l : launcher_.launched) dirs.push_back(l.directory);
    return dirs;
  }
  // Every word given to every program, in order.
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    for (const Launched& l : launcher_.launched)
      words.insert(words.end(), l.argv.begin(), l.argv.end());
    return words;
  }
  // The Linux path behind a path on D:, written with forward slashes: Bbs("TAPE") is where D:\TAPE
  // lies.
  std::string Bbs(const std::string& rest) const { return (root_ / "bbs" / rest).string(); }

  fs::path root_;
  std::string record_;
  std::string start_dir_;
  std::string output_;   // what the interpreter said on the local screen
  std::string refused_;  // RefuseProgramsFrom before each batch, when set
  RecordingLauncher launcher_;
};

TEST_F(BatchInterpreterTest, RestoreBatchChangesDriveAndDirectoryAndRunsTheProgram) {
  const BatchOutcome outcome = RunBatchLines(
      "C:\r\nCD \\\r\nD:\r\nCD \\TAPE\r\nRECORD RESTORE /w 1 /f D:\\WORK\\RESTORE.RPF\r\n");

  EXPECT_EQ(Programs(), std::vector<std::string>{record_});
  EXPECT_EQ(Directories(), std::vector<std::string>{Bbs("TAPE")});
  // Arguments reach the program as written; D:\WORK\RESTORE.RPF is not turned into a Linux path.
  EXPECT_EQ(Words(),
            (std::vector<std::string>{"RESTORE", "/w", "1", "/f", "D:\\WORK\\RESTORE.RPF"}));
  // Only program lines count: the four lines that change drive or directory add to neither figure.
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 0);
  EXPECT_EQ(DosCurrentDrive(), 3);
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "TAPE");
}

TEST_F(BatchInterpreterTest, DownloadLinesKeepTheirWordsAndAnEmptyPortLeavesNoWord) {
  RunBatchLines(
      "RECORD port 1 speed 2400 sz D:\\RESTORE\\FILE.ZIP\r\n"
      "RECORD port  speed 2400 sz X\r\n");
  // The two blanks after the second port leave no empty word, so speed moves up into the place of
  // the number.
  EXPECT_EQ(Words(),
            (std::vector<std::string>{"port", "1", "speed", "2400", "sz", "D:\\RESTORE\\FILE.ZIP",
                                      "port", "speed", "2400", "sz", "X"}));
}

TEST_F(BatchInterpreterTest, UnknownCommandSaysSoAndTheBatchGoesOn) {
  RunBatchLines("NOSUCHPROG one two\r\nRECORD after\r\n");
  EXPECT_EQ(output_.find("Bad command or file name\r\n"), 0u) << output_;
  EXPECT_EQ(Words(), std::vector<std::string>{"after"});
}

TEST_F(BatchInterpreterTest, BadDriveAndDirectorySayWhatDosSaysAndTheBatchGoesOn) {
  RunBatchLines("Q:\r\nCD \\NOWHERE\r\nRECORD still\r\n");
  EXPECT_NE(output_.find("Invalid drive specification\r\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("Invalid directory\r\n"), std::string::npos) << output_;
  // Neither failed line moved anything: the program still runs in D:\WORK.
  EXPECT_EQ(Directories(), std::vector<std::string>{Bbs("WORK")});
  EXPECT_EQ(DosCurrentDrive(), 3);
}

TEST_F(BatchInterpreterTest, CdAloneShowsTheCurrentDirectory) {
  RunBatchLines("CD \\TAPE\r\nCD\r\nCD D:\r\nCD Q:\r\n");
  // The first CD succeeds and says nothing. CD alone and CD with only a drive both show a
  // directory and change none.
  EXPECT_EQ(output_, "D:\\TAPE\r\nD:\\TAPE\r\nInvalid drive specification\r\n");
}

TEST_F(BatchInterpreterTest, CommentsEchoOffAndEmptyLinesDoNothing) {
  RunBatchLines("@ECHO OFF\r\nREM RECORD no\r\n\r\n   \r\n@RECORD yes\nECHO done  \n");
  EXPECT_EQ(Words(), std::vector<std::string>{"yes"});
  // The blanks after the text belong to what ECHO prints.
  EXPECT_NE(output_.find("done  \r\n"), std::string::npos) << output_;
}

TEST_F(BatchInterpreterTest, CurrentDirectoryIsSearchedBeforePathAndTheDoorsFolderLast) {
  WriteProgram(root_ / "bbs" / "WORK" / "Record");
  fs::create_directories(root_ / "own");
  WriteProgram(root_ / "own" / "record");
  WriteProgram(root_ / "own" / "onlyhere");
  launcher_.own = (root_ / "own").string();
  // Three files answer to RECORD. From WORK the one in the current directory wins, and from TAPE
  // the one on PATH; the door's own folder is used only for ONLYHERE, which lies nowhere else.
  RunBatchLines("RECORD\r\nCD \\TAPE\r\nRECORD\r\nONLYHERE\r\n");
  EXPECT_EQ(Programs(), (std::vector<std::string>{Bbs("WORK/Record"), record_,
                                                  (root_ / "own" / "onlyhere").string()}));
}

TEST_F(BatchInterpreterTest, NamesMatchIgnoringCaseWithTheExtensionsDosTries) {
  WriteProgram(root_ / "bin" / "tool.com");
  // A script without the execute bit, which must be treated as if it weren't there.
  WriteFile(root_ / "bin" / "NOTEXEC", "#!/bin/sh\n", 0644);
  // RECORD.EXE finds the plain file record, so an extension in the line needn't be in the file's
  // name. TOOL goes the other way and finds tool.com.
  RunBatchLines("record\r\nReCoRd.EXE\r\nTOOL\r\nnotexec\r\n");
  EXPECT_EQ(Programs(),
            (std::vector<std::string>{record_, record_, (root_ / "bin" / "tool.com").string()}));
  EXPECT_NE(output_.find("Bad command or file name"), std::string::npos);
}

TEST_F(BatchInterpreterTest, ProgramNamedWithADosPathRunsFromThere) {
  WriteProgram(root_ / "bbs" / "TAPE" / "eztape");
  // The first line names the drive; the second starts at the root of the current one. Both reach
  // the same file.
  RunBatchLines("D:\\TAPE\\EZTAPE one\r\n\\tape\\eztape two\r\n");
  EXPECT_EQ(Programs(), (std::vector<std::string>{Bbs("TAPE/eztape"), Bbs("TAPE/eztape")}));
  // Naming a program by its path doesn't change directory: it runs in WORK, not in the folder
  // where it lies.
  EXPECT_EQ(Directories(), (std::vector<std::string>{Bbs("WORK"), Bbs("WORK")}));
}

TEST_F(BatchInterpreterTest, BatchNamedInABatchTakesOverUnlessCalled) {
  WriteFile(root_ / "bbs" / "WORK" / "SUB.BAT", "RECORD sub\r\n");
  // CALL comes back to the next line. The bare SUB.BAT does not, so the last RECORD isn't reached.
  RunBatchLines("CALL sub\r\nRECORD between\r\nSUB.BAT\r\nRECORD never\r\n");
  EXPECT_EQ(Words(), (std::vector<std::string>{"sub", "between", "sub"}));
}

TEST_F(BatchInterpreterTest, BatchCallingItselfEndsInsteadOfOverflowing) {
  // LOOP calls itself without a condition, so only the interpreter's own depth limit can end it.
  WriteFile(root_ / "bbs" / "WORK" / "LOOP.BAT", "RECORD\r\nCALL LOOP\r\n");
  RunBatchLines("CALL LOOP\r\nRECORD after\r\n");
  EXPECT_GT(launcher_.launched.size(), 1u);
  EXPECT_NE(output_.find("Batch files called too deep"), std::string::npos);
  // Reaching the limit fails that one CALL and not the whole batch: the outermost file still goes
  // on to its next line.
  EXPECT_EQ(Words().back(), "after");
}

TEST_F(BatchInterpreterTest, MissingBatchFileIsABadCommand) {
  const BatchOutcome outcome = Interpreter().RunBatch("nosuch.bat");
  EXPECT_EQ(output_, "Bad command or file name\r\n");
  EXPECT_EQ(outcome.succeeded, 0);
  // A batch file that can't be found counts as one failure, like an unknown program on a line.
  EXPECT_EQ(outcome.failed, 1);
}

// The door tells the caller when the tape or the transfer program failed:
// each program line counts as done only when its program ended with 0.
TEST_F(BatchInterpreterTest, TheOutcomeCountsHowEachProgramEnded) {
  WriteProgram(root_ / "bin" / "fails");
  WriteProgram(root_ / "bin" / "killed");
  // The fields are whether the program started, its exit status, and the error text if it did not
  // start.
  launcher_.ends["fails"] = LaunchEnd{true, 3, ""};
  // 128 plus the signal number is how a shell reports a program ended by a signal; 15 is SIGTERM.
  launcher_.ends["killed"] = LaunchEnd{true, 128 + 15, ""};
  const BatchOutcome outcome = RunBatchLines(
      "@ECHO OFF\r\nREM two done\r\nRECORD one\r\nFAILS\r\nNOSUCH\r\nKILLED\r\n"
      "RECORD two\r\n");
  EXPECT_EQ(outcome.succeeded, 2);
  // FAILS, NOSUCH and KILLED are the three, so a program that isn't found counts like one that
  // ended badly. The REM and ECHO OFF lines count as neither.
  EXPECT_EQ(outcome.failed, 3);
}

TEST_F(BatchInterpreterTest, AProgramThatDidNotStartIsSaidAndCountedAndTheBatchGoesOn) {
  WriteProgram(root_ / "bin" / "plain");
  launcher_.ends["plain"] = LaunchEnd{false, 127, "Exec format error"};
  const BatchOutcome outcome = RunBatchLines("PLAIN\r\nRECORD after\r\n");
  EXPECT_EQ(output_,
            "Cannot run " + (root_ / "bin" / "plain").string() + ": Exec format error\r\n");
  // The launch of PLAIN is recorded too, but it had no arguments and so adds no word here.
  EXPECT_EQ(Words(), std::vector<std::string>{"after"});
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 1);
}

// The door was told to stop, or the caller hung up, while a program ran:
// no later line runs, not even in the batch file that called this one.
TEST_F(BatchInterpreterTest, NoLineRunsOnceTheLauncherIsInterrupted) {
  WriteFile(root_ / "bbs" / "WORK" / "SUB.BAT", "RECORD first\r\nRECORD second\r\n");
  // The stop comes during RECORD first, which leaves one line in SUB and two in the calling batch
  // to be skipped.
  launcher_.stop_after = 1;
  RunBatchLines("CALL SUB\r\nECHO after\r\nRECORD third\r\n");
  EXPECT_EQ(Words(), std::vector<std::string>{"first"});
  // ECHO starts no program, yet it must be skipped as well.
  EXPECT_EQ(output_, "");
}

// Restored files land in RESTORE: one named like a program or a batch file
// that a batch line calls must not run, however the line reaches it.
struct RefusedCase {
  const char* label;
  const char* lines;
};
// GoogleTest finds this through the argument's namespace and shows the label instead of the raw
// bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds just the parameter; TestWithParam would bring in a second Test base
// beside the fixture's.
class RefusedDirectoryTest : public BatchInterpreterTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDirectoryTest, NothingThereRunsAndTheBatchGoesOn) {
  const fs::path restore = root_ / "bbs" / "RESTORE";
  fs::create_directories(restore / "SUB");
  // If this batch ran, its word would show up in Words(), even though the program it starts is the
  // permitted record.
  WriteFile(restore / "DSZ.BAT", "RECORD batch-from-restore\r\n");
  WriteProgram(restore / "eztape");
  WriteProgram(restore / "SUB" / "eztape");
  // The link lies in TAPE, outside the refused folder, so the path must be resolved before it is
  // compared.
  fs::create_symlink(restore / "eztape", root_ / "bbs" / "TAPE" / "linked");
  // Lower case against a folder named RESTORE, so the refusal has to ignore case as DOS does.
  refused_ = "D:\\restore";
  // The added line runs in whatever directory the case ended in and finds record through PATH,
  // which shows that only the refused program was skipped.
  RunBatchLines(std::string(GetParam().lines) + "RECORD after\r\n");
  EXPECT_EQ(Programs(), std::vector<std::string>{record_});
  EXPECT_EQ(Words(), std::vector<std::string>{"after"});
  EXPECT_EQ(output_.find("Bad command or file name\r\n"), 0u) << output_;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedDirectoryTest,
    ::testing::Values(RefusedCase{"BatchInTheCurrentDirectory", "CD \\RESTORE\r\nDSZ\r\n"},
                      RefusedCase{"CalledBatch", "CD \\RESTORE\r\nCALL DSZ\r\nCD \\\r\n"},
                      RefusedCase{"ProgramInTheCurrentDirectory", "CD \\RESTORE\r\nEZTAPE\r\n"},
                      RefusedCase{"ProgramNamedWithItsPath", "D:\\RESTORE\\EZTAPE\r\n"},
                      RefusedCase{"ProgramInAFolderUnderIt", "\\restore\\sub\\eztape\r\n"},
                      RefusedCase{"LinkPointingIntoIt", "CD \\TAPE\r\nLINKED\r\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
      return std::string(info.param.label);
    });

TEST_F(BatchInterpreterTest, ARefusedFolderOnThePathIsReported) {
  fs::create_directories(root_ / "bbs" / "RESTORE");
  BatchInterpreter interp = Interpreter();
  EXPECT_TRUE(interp.RefuseProgramsFrom("D:\\RESTORE"));
  launcher_.path = {(root_ / "bin").string(), Bbs("RESTORE")};
  // The answer follows the PATH of the moment: the same call returned true before RESTORE was
  // added to it.
  EXPECT_FALSE(interp.RefuseProgramsFrom("D:\\RESTORE"));
  // A folder on PATH that lies under it counts too.
  launcher_.path = {(root_ / "bbs" / "RESTORE" / "..").string()};
  // RESTORE/.. is the root of D:, the very folder being refused, though the text of the two paths
  // differs.
  EXPECT_FALSE(interp.RefuseProgramsFrom("D:\\"));
}

TEST_F(BatchInterpreterTest, ProgramForFindsWhatABatchLineWouldRun) {
  fs::create_directories(root_ / "bbs" / "RESTORE");
  WriteProgram(root_ / "bbs" / "WORK" / "dsz");
  WriteProgram(root_ / "bbs" / "RESTORE" / "eztape");
  BatchInterpreter interp = Interpreter();
  ASSERT_TRUE(interp.RefuseProgramsFrom("D:\\RESTORE"));
  // From the current folder first, then the PATH, the name matched ignoring case.
  EXPECT_EQ(interp.ProgramFor("DSZ"), Bbs("WORK/dsz"));
  EXPECT_EQ(interp.ProgramFor("record"), record_);
  EXPECT_EQ(interp.ProgramFor("NOSUCH"), "");
  // Nothing is taken from the refused folder, as RunBatch takes nothing there.
  ASSERT_EQ(DosTryChDir("D:\\RESTORE"), DosError::kNone);
  // eztape is executable and in the current directory, so only the refusal can explain the empty
  // answer.
  EXPECT_EQ(interp.ProgramFor("EZTAPE"), "");
  // Looking up a program must not start it.
  EXPECT_TRUE(launcher_.launched.empty());
}

TEST(BatchFileName, ExtensionAnyCase) {
  EXPECT_TRUE(IsBatchFileName("/x/SUB.BAT"));
  EXPECT_TRUE(IsBatchFileName("/x/sub.bat"));
  // Only the ending of the last part counts, not that of a folder; subbat below lacks the dot.
  EXPECT_FALSE(IsBatchFileName("/x.bat/sub"));
  EXPECT_FALSE(IsBatchFileName("/x/subbat"));
}

}  // namespace

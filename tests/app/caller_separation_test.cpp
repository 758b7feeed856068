#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/caller_separation.h"
#include "app_fixture.h"
#include "platform/dos/file_stamp.h"
#include "platform/pc/text_screen.h"

// RestoreDir holds the callers' restored files: where the batch files look
// for programs, one of those files would be run as a program.
struct RestoreDirCase {
  const char* label;
  std::string restore_dir;   // "@" stands for the test's root folder
  std::string tape_program_dir;
  const char* conflict;      // what the refusal names; "" for none
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RestoreDirCase; a failure then shows the label.
void PrintTo(const RestoreDirCase& c, std::ostream* os) { *os << c.label; }

class RestoreDirTest : public AppTest, public ::testing::WithParamInterface<RestoreDirCase> {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    HostConfig host;
    // D: becomes the root folder, so "D:\RESTORE" and "@/restore" mean the same place. That lets a
    // case write one folder in two ways.
    host.drive['D' - 'A'] = root.string();
    DosInitDrives(host.drive);
    DosChDir(DoorConfig.WorkDir);
    DoorConfig.FilesDrive = "D:";
    std::string restore = GetParam().restore_dir;
    if (restore[0] == '@') restore = root.string() + restore.substr(1);
    DoorConfig.RestoreDir = restore;
    DoorConfig.TapeProgramDir = GetParam().tape_program_dir;
  }
};

TEST_P(RestoreDirTest, ConflictIsNamed) {
  const std::string why = RestoreDirConflict();
  if (std::string(GetParam().conflict).empty()) {
    EXPECT_EQ(why, "");
  } else {
    EXPECT_NE(why.find(std::string("LUMODISK.CNF line 6: RestoreDir ") + DoorConfig.RestoreDir +
                       " " + GetParam().conflict),
              std::string::npos)
        << why;
  }
}

TEST_P(RestoreDirTest, StartEndsWithStatusOneOnAConflictElseProgramsThereAreRefused) {
  if (std::string(GetParam().conflict).empty()) {
    // Without a conflict the guard returns, and the folder it handed to the interpreter must be
    // RestoreDir.
    GuardRestoreDir();
    EXPECT_EQ(interpreter.refused_dir, DoorConfig.RestoreDir);
  } else {
    EXPECT_EQ(ExpectEnd([] { GuardRestoreDir(); }), 1);
    EXPECT_NE(WholeScreen().find("RestoreDir"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RestoreDirTest,
    ::testing::Values(
        RestoreDirCase{"OwnFolder", "D:\\RESTORE", "\\TAPE", ""},
        RestoreDirCase{"WorkDirAsWritten", "@/work", "\\TAPE", "is the WorkDir (line 8)"},
        RestoreDirCase{"WorkDirInOtherCaseOnADrive", "d:\\WORK", "\\TAPE",
                       "is the WorkDir (line 8)"},
        RestoreDirCase{"TapeProgramDirOnTheFilesDrive", "D:\\tape", "\\TAPE",
                       "is the TapeProgramDir (line 5)"},
        RestoreDirCase{"TapeProgramDirWithItsDrive", "@/tape", "D:\\TAPE",
                       "is the TapeProgramDir (line 5)"},
        RestoreDirCase{"TapeProgramDirInsideIt", "D:\\", "\\TAPE",
                       "holds the TapeProgramDir (line 5) D:\\TAPE"},
        RestoreDirCase{"TapeProgramDirInsideItAsAHostPath", "@", "\\AREAS\\GAMES",
                       "holds the TapeProgramDir (line 5) D:\\AREAS\\GAMES"},
        RestoreDirCase{"ASiblingWithTheSameStart", "D:\\AREAS\\GAMES", "\\AREAS", ""}),
    [](const ::testing::TestParamInfo<RestoreDirCase>& info) {
      return std::string(info.param.label);
    });

class RestoreDirOnPathTest : public AppTest {};

TEST_F(RestoreDirOnPathTest, AFolderOnThePathEndsTheStart) {
  DoorConfig.RestoreDir = (root / "restore").string();
  // None of the configured folders clashes here; the fake interpreter's answer alone must end the
  // start.
  interpreter.searched_dir = true;
  EXPECT_EQ(ExpectEnd([] { GuardRestoreDir(); }), 1);
  EXPECT_NE(WholeScreen().find("PATH"), std::string::npos);
}

// Two doors started on one WorkDir: the second says who has it and ends.
class WorkDirLockTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // LockWorkDir writes these two values into CALLER.DAT.
    DoorState.UserName = "JOHN SMITH";
    DoorState.NodeNumber = 1;
  }
  void TearDown() override {
    DosReleaseDirectory();
    if (other_ >= 0) close(other_);
    AppTest::TearDown();
  }
  // The other node's door: its lock and the record it wrote.
  void OtherNodeHolds() {
    Write(root / "work/CALLER.DAT", "JANE DOE\r\n2\r\n");
    // An flock lock belongs to the open file description, so this second open conflicts with
    // LockWorkDir although both are in one process.
    other_ = open((root / "work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(other_, LOCK_EX | LOCK_NB), 0);
  }
  int other_ = -1;
};

TEST_F(WorkDirLockTest, ASecondDoorNamesTheNodeAndEndsTouchingNothing) {
  OtherNodeHolds();
  Write(root / "work/FILES.DAT", "JANES.ZIP\r\n");
  EXPECT_EQ(ExpectEnd([] { LockWorkDir(); }), 1);
  EXPECT_NE(WholeScreen().find("WorkDir " + DoorConfig.WorkDir), std::string::npos) << WholeScreen();
  EXPECT_NE(WholeScreen().find("is in use by node 2"), std::string::npos) << WholeScreen();
  // Both files must still be those of the other node: the lock has to be won before anything is
  // written or removed.
  EXPECT_EQ(Work("CALLER.DAT"), "JANE DOE\r\n2\r\n");
  EXPECT_EQ(Work("FILES.DAT"), "JANES.ZIP\r\n");
}

TEST_F(WorkDirLockTest, AFreeWorkDirIsTakenAndRecordsTheCallerAndNode) {
  LockWorkDir();
  EXPECT_EQ(Work("CALLER.DAT"), "JOHN SMITH\r\n1\r\n");
  const int probe = open((root / "work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A fresh open of the folder is refused the lock, which shows that LockWorkDir still holds it
  // after returning.
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
  close(probe);
}

// Work files left by a call that ended without the sign-off: kept for the
// same caller; for another, removed, with the files CALLER.DAT notes that
// caller's restores wrote.  Nothing else in RestoreDir goes, whatever names
// the lists hold: those are names a caller typed.
class LeftWorkFilesTest : public WorkDirLockTest {
 protected:
  void SetUp() override {
    WorkDirLockTest::SetUp();
    DoorConfig.RestoreDir = (root / "restore").string();
    Write(root / "work/FILES.DAT", "LIST.ZIP\r\nFILES.BBS\r\n..\\KEEP.TXT\r\nRESTORED.ZIP\r\n");
    Write(root / "work/TEMP.DAT", "\"TEMP.ZIP\"\r\n");
    Write(root / "work/RESTORE.BAT", "C:\r\n");
    Write(root / "work/RESTORE.RPF",
          "/t X /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n/b /b rhs /s \"1:\\BBS\\GAMES\\RPF.ZIP\"\r\n");
    Write(root / "work/DOWNLOAD.BAT", "DSZ port 1 speed 2400 sz X\\TEMP.ZIP\r\n");
    for (const char* name : {"LIST.ZIP", "FILES.BBS", "TEMP.ZIP", "RPF.ZIP", "OTHER.ZIP"})
      Write(root / "restore" / name, "not restored by the door");
    Write(root / "KEEP.TXT", "outside");
  }
  // CALLER.DAT of the call before: its caller, and the two files its
  // restore wrote, one of which was replaced since.
  void RecordOf(const std::string& user) {
    Write(root / "work/CALLER.DAT", user + "\r\n2\r\n");
    Restored("RESTORED.ZIP");
    Restored("CHANGED.ZIP", "restored");
    Write(root / "restore/NEW.TMP", "the sysop's own");
    std::filesystem::rename(root / "restore/NEW.TMP", root / "restore/CHANGED.ZIP");
    ASSERT_TRUE(DosFileStampOf(DoorConfig.RestoreDir + "\\RESTORED.ZIP", &restored_));
  }
  bool InRestoreDir(const char* name) const {
    return std::filesystem::exists(root / "restore" / name);
  }
  int WorkFilesLeft() const {
    int n = 0;
    for (const char* name : kCallWorkFiles) n += WorkHas(name) ? 1 : 0;
    return n;
  }
  FileStamp restored_;
};

TEST_F(LeftWorkFilesTest, AnotherCallersFilesGoWithWhatTheirRestoreWrote) {
  RecordOf("JANE DOE");
  LockWorkDir();
  EXPECT_EQ(WorkFilesLeft(), 0);
  EXPECT_FALSE(InRestoreDir("RESTORED.ZIP"));
  for (const char* name : {"LIST.ZIP", "FILES.BBS", "TEMP.ZIP", "RPF.ZIP", "OTHER.ZIP"})
    EXPECT_EQ(Read(root / "restore" / name), "not restored by the door") << name;
  EXPECT_EQ(Read(root / "restore/CHANGED.ZIP"), "the sysop's own");
  EXPECT_EQ(Read(root / "KEEP.TXT"), "outside");
  EXPECT_TRUE(WorkHas("ACTIVITY.LOG"));
  EXPECT_EQ(Work("DOWNLOAD.BAT"), "DSZ port 1 speed 2400 sz X\\TEMP.ZIP\r\n");
  EXPECT_EQ(Work("CALLER.DAT"), "JOHN SMITH\r\n1\r\n");
}

TEST_F(LeftWorkFilesTest, TheSameCallerCallingBackKeepsThem) {
  RecordOf(" john smith ");
  LockWorkDir();
  EXPECT_EQ(WorkFilesLeft(), 4);
  EXPECT_TRUE(WorkHas("DOWNLOAD.BAT"));
  EXPECT_TRUE(InRestoreDir("RESTORED.ZIP"));
  EXPECT_TRUE(InRestoreDir("RPF.ZIP"));
  // The replaced file is no longer one the door may send or remove.
  EXPECT_EQ(Work("CALLER.DAT"),
            "JOHN SMITH\r\n1\r\n" + FileStampLine("RESTORED.ZIP", restored_) + "\r\n");
}

TEST_F(LeftWorkFilesTest, FilesWithoutARecordAreKept) {
  LockWorkDir();
  EXPECT_EQ(WorkFilesLeft(), 4);
  EXPECT_TRUE(WorkHas("DOWNLOAD.BAT"));
  EXPECT_TRUE(InRestoreDir("TEMP.ZIP"));
  EXPECT_EQ(Work("CALLER.DAT"), "JOHN SMITH\r\n1\r\n");
}

// A damaged or edited record names nothing outside RestoreDir: a note of a
// name that is no plain file name is passed over.
TEST_F(LeftWorkFilesTest, ANoteOfNoPlainNameRemovesNothing) {
  FileStamp outside;
  ASSERT_TRUE(DosFileStampOf((root / "KEEP.TXT").string(), &outside));
  Write(root / "work/CALLER.DAT",
        "JANE DOE\r\n2\r\n" + FileStampLine("..\\KEEP.TXT", outside) + "\r\nnot a note\r\n");
  LockWorkDir();
  EXPECT_EQ(Read(root / "KEEP.TXT"), "outside");
  EXPECT_EQ(Work("CALLER.DAT"), "JOHN SMITH\r\n1\r\n");
}

// A link at a work file's name is none of the door's files: the start goes
// on, the link is replaced, and what it pointed to is left as it was.
TEST_F(WorkDirLockTest, LinksAtWorkFileNamesAreReplacedAtTheStart) {
  Write(root / "elsewhere.txt", "JANE DOE\r\n2\r\n");
  for (const char* name : {"CALLER.DAT", "FILES.DAT", "TEMP.DAT"})
    std::filesystem::create_symlink(root / "elsewhere.txt", root / "work" / name);
  LockWorkDir();
  EXPECT_EQ(Work("CALLER.DAT"), "JOHN SMITH\r\n1\r\n");
  for (const char* name : {"CALLER.DAT", "FILES.DAT", "TEMP.DAT"})
    EXPECT_FALSE(std::filesystem::is_symlink(root / "work" / name)) << name;
  EXPECT_EQ(Read(root / "elsewhere.txt"), "JANE DOE\r\n2\r\n");
}

TEST_F(WorkDirLockTest, ALinkedRecordOfTheNodeInUseIsNotRead) {
  OtherNodeHolds();
  Write(root / "elsewhere.txt", "SOMEONE\r\n7\r\n");
  std::filesystem::remove(root / "work/CALLER.DAT");
  std::filesystem::create_symlink(root / "elsewhere.txt", root / "work/CALLER.DAT");
  EXPECT_EQ(ExpectEnd([] { LockWorkDir(); }), 1);
  EXPECT_NE(WholeScreen().find("is in use by another node"), std::string::npos) << WholeScreen();
  EXPECT_TRUE(std::filesystem::is_symlink(root / "work/CALLER.DAT"));
}

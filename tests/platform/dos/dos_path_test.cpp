// The DOS path personality: drive letters, both separators, names matched
// ignoring case, "." and "..", a current directory per drive.
#include <vector>

#include "tests/platform/dos/dos_fixture.h"

namespace {

class DosPathTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    MakeDir("Work/Sub");
    MakeFile("Work/Sub/file.txt", "x");
    MakeFile("DATA.DAT", "x");
    MakeFile("tie", "lower");
    MakeFile("Tie", "mixed");
  }

  // The host path, relative to the drive's directory, or the error number.
  std::string Resolve(const std::string& dos_path) {
    DosError error = DosError::kNone;
    std::string host = DosHostPath(dos_path, &error);
    if (error != DosError::kNone) return "error " + std::to_string(DosErrorNumber(error));
    EXPECT_EQ(host.rfind(root, 0), 0u) << host;
    return host.size() == root.size() ? "/" : host.substr(root.size() + 1);
  }
};

struct PathCase {
  std::string dos_path;
  std::string expected;
};

TEST_F(DosPathTest, ResolvesAgainstWhatExists) {
  const std::string long_name(300, 'N');
  const std::vector<PathCase> cases = {
      {"D:\\WORK\\SUB\\FILE.TXT", "Work/Sub/file.txt"},
      {"d:/work/sub/file.txt", "Work/Sub/file.txt"},
      {"D:\\Work/Sub\\\\file.txt", "Work/Sub/file.txt"},
      // A name that does not exist yet is kept as written, for a new file.
      {"D:\\work\\sub\\NEW.TXT", "Work/Sub/NEW.TXT"},
      {"D:\\WORK\\.\\SUB\\..\\SUB\\FILE.TXT", "Work/Sub/file.txt"},
      // ".." stops at the drive's root.
      {"D:\\..\\..\\DATA.DAT", "DATA.DAT"},
      {"D:\\WORK\\..\\..\\..", "/"},
      {"D:\\", "/"},
      // A name written as it exists wins; else the entry that sorts first
      // byte by byte ("Tie" before "tie").
      {"D:\\tie", "tie"},
      {"D:\\Tie", "Tie"},
      {"D:\\TIE", "Tie"},
      {"D:\\NOPE\\FILE.TXT", "error 3"},
      {"D:\\DATA.DAT\\FILE.TXT", "error 3"},
      {"D:\\NOPE\\..\\DATA.DAT", "error 3"},
      {"Q:\\FILE.TXT", "error 3"},
      {"", "error 123"},
      {std::string("D:\\DA\0TA", 8), "error 123"},
      {"D:\\" + long_name, "error 123"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(Resolve(c.dos_path), c.expected) << c.dos_path;
}

TEST_F(DosPathTest, LinuxPathIsTakenAsTheHostPath) {
  EXPECT_EQ(Resolve(root + "/work/SUB/file.txt"), "Work/Sub/file.txt");
  // With D: current, the path is on D: even though C: ("/") holds it too.
  DosChDir(root + "/Work");
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "Work");
  EXPECT_EQ(DosCurrentDrive(), 3);
}

TEST_F(DosPathTest, LinuxPathOutsideEveryDriveIsNotFound) {
  DriveRoots only_d;   // C: unmapped
  only_d['D' - 'A'] = root;
  DosInitDrives(only_d);
  DosError error = DosError::kNone;
  EXPECT_EQ(DosHostPath("/etc/passwd", &error), "");
  EXPECT_EQ(error, DosError::kPathNotFound);
}

TEST_F(DosPathTest, RelativePathsStartAtTheNamedDrivesDirectory) {
  MakeDir("e/Deep");
  drives['E' - 'A'] = Host("e");
  DosInitDrives(drives);
  ASSERT_TRUE(DosSelectDrive(3));
  DosChDir("D:\\WORK");
  DosChDir("E:\\DEEP");
  EXPECT_EQ(Resolve("SUB\\FILE.TXT"), "Work/Sub/file.txt");
  EXPECT_EQ(Resolve("E:X.DAT"), "e/Deep/X.DAT");
  EXPECT_EQ(Resolve("E:..\\Y.DAT"), "e/Y.DAT");
  EXPECT_EQ(Resolve("\\DATA.DAT"), "DATA.DAT");
}

TEST_F(DosPathTest, ChangingAnotherDrivesDirectoryKeepsTheCurrentDrive) {
  MakeDir("e/Other");
  drives['E' - 'A'] = Host("e");
  DosInitDrives(drives);
  ASSERT_TRUE(DosSelectDrive(3));
  DosChDir("\\WORK\\SUB");
  EXPECT_EQ(Cwd(), Host("Work/Sub"));

  DosChDir("e:\\other");
  EXPECT_EQ(DosCurrentDrive(), 3);
  EXPECT_EQ(Cwd(), Host("Work/Sub"));   // the process stays with the current drive
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(4, &dir));
  EXPECT_EQ(dir, "Other");
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "Work\\Sub");

  ASSERT_TRUE(DosSelectDrive(4));
  EXPECT_EQ(Cwd(), Host("e/Other"));
  ASSERT_TRUE(DosSelectDrive(3));
  EXPECT_EQ(Cwd(), Host("Work/Sub"));
}

TEST_F(DosPathTest, SelectingAnUnmappedDriveChangesNothing) {
  DosChDir("D:\\WORK");
  for (int drive : {0, 16, 25, -1, 26}) {
    EXPECT_FALSE(DosSelectDrive(drive)) << drive;
    EXPECT_EQ(DosCurrentDrive(), 3);
  }
  std::string dir = "unchanged";
  EXPECT_FALSE(DosCurrentDir(16, &dir));
  EXPECT_EQ(Cwd(), Host("Work"));
}

TEST_F(DosPathTest, FailedDirectoryChangesKeepTheDirectory) {
  DosChDir("D:\\WORK");
  const std::vector<PathCase> cases = {
      {"D:\\NOPE", "3"},   {"D:\\DATA.DAT", "3"}, {"Q:\\", "3"},
      {"", "3"},           {"D:\\WORK\\SUB\\FILE.TXT", "3"},
      {std::string("D:\\W\0", 5), "123"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(std::to_string(DosErrorNumber(DosTryChDir(c.dos_path))), c.expected) << c.dos_path;
    EXPECT_EQ(Cwd(), Host("Work"));
  }
  EXPECT_EQ(ErrorOf([] { DosChDir("D:\\NOPE"); }), DosError::kPathNotFound);
  EXPECT_EQ(Cwd(), Host("Work"));
}

TEST_F(DosPathTest, DotDotAtTheRootStaysAtTheRoot) {
  DosChDir("D:\\");
  DosChDir("..");
  DosChDir("..\\..");
  std::string dir = "x";
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "");
  EXPECT_EQ(Cwd(), root);
}

TEST_F(DosPathTest, StartUpTakesTheDriveHoldingTheWorkingDirectory) {
  std::filesystem::current_path(Host("Work/Sub"));
  DosInitDrives(drives);   // C: = "/" holds it too, D: more closely
  EXPECT_EQ(DosCurrentDrive(), 3);
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "Work\\Sub");
  ASSERT_TRUE(DosCurrentDir(2, &dir));
  EXPECT_EQ(dir, "");
  EXPECT_EQ(Cwd(), Host("Work/Sub"));
}

// The BBS starts the door where LUMODISK.CNF is, even when no drive letter
// holds that folder: its first files are read there, until the door
// changes drive or directory for the first time.
TEST_F(DosPathTest, StartedOutsideEveryDriveReadsItsFirstFilesWhereItStarted) {
  MakeDir("Start");
  MakeFile("Start/lumodisk.cnf", "x\r\n");
  MakeFile("Work/LUMODISK.CNF", "wrong\r\n");
  DriveRoots narrow;
  narrow['C' - 'A'] = Host("Work");
  std::filesystem::current_path(Host("Start"));
  DosInitDrives(narrow);
  EXPECT_EQ(DosCurrentDrive(), 2);
  EXPECT_EQ(Cwd(), Host("Start"));   // children would start here too
  DosError error = DosError::kBadFileName;
  EXPECT_EQ(DosHostPath("LUMODISK.CNF", &error), Host("Start/lumodisk.cnf"));
  EXPECT_EQ(error, DosError::kNone);
  EXPECT_EQ(DosHostPath("C:LUMODISK.CNF", &error), Host("Work/LUMODISK.CNF"));
  EXPECT_EQ(DosHostPath("\\LUMODISK.CNF", &error), Host("Work/LUMODISK.CNF"));
  // A CD on the current drive ends it: from then on DOS rules alone.
  DosChDir("C:\\");
  EXPECT_EQ(DosHostPath("LUMODISK.CNF", &error), Host("Work/LUMODISK.CNF"));
  EXPECT_EQ(Cwd(), Host("Work"));
}

TEST_F(DosPathTest, DriveRootGivenWithTrailingSlashOrSymlinkStillHoldsTheWorkingDirectory) {
  std::filesystem::create_directory_symlink(Host("Work"), Host("link"));
  DriveRoots linked;
  linked['C' - 'A'] = "/";
  linked['F' - 'A'] = Host("link") + "/";
  std::filesystem::current_path(Host("Work/Sub"));
  DosInitDrives(linked);
  EXPECT_EQ(DosCurrentDrive(), 5);
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(5, &dir));
  EXPECT_EQ(dir, "Sub");
}

}  // namespace

namespace {

// The door's own changes make the drive current as well; a plain CHDIR of
// another drive's directory does not (the batch file's CD, the F5 save).
TEST_F(DosPathTest, EnterDirMakesItsDriveCurrentAndPlainChDirDoesNot) {
  MakeDir("C/WORK");
  MakeDir("D/AREA");
  MakeFile("D/AREA/files.bbs", "list");
  DriveRoots two;
  two['C' - 'A'] = Host("C");
  two['D' - 'A'] = Host("D");
  std::filesystem::current_path(Host("C/WORK"));
  DosInitDrives(two);
  EXPECT_EQ(DosCurrentDrive(), 2);
  DosEnterDir("d:\\area");
  EXPECT_EQ(DosCurrentDrive(), 3);
  EXPECT_EQ(Cwd(), Host("D/AREA"));
  EXPECT_TRUE(DosCanOpenForRead("FILES.BBS"));
  DosChDir("C:\\");
  EXPECT_EQ(DosCurrentDrive(), 3);
  EXPECT_EQ(Cwd(), Host("D/AREA"));
  DosEnterDir("C:\\WORK");
  EXPECT_EQ(DosCurrentDrive(), 2);
  EXPECT_EQ(Cwd(), Host("C/WORK"));
  EXPECT_FALSE(DosCanOpenForRead("FILES.BBS"));
  EXPECT_EQ(ErrorOf([] { DosEnterDir("E:\\"); }), DosError::kPathNotFound);   // unmapped
  EXPECT_EQ(ErrorOf([] { DosEnterDir("D:\\NOPE"); }), DosError::kPathNotFound);
  EXPECT_EQ(DosCurrentDrive(), 2);
}

// Trailing blanks are no part of a DOS name: an area of one blank after the
// drive is that drive's current directory.
TEST_F(DosPathTest, TrailingBlanksOfANameAreNotPartOfIt) {
  MakeDir("Work/Sub");
  struct Case {
    const char* path;
    const char* cwd;
  };
  const Case cases[] = {
      {"D:\\Work\\Sub  ", "Work/Sub"}, {"D:\\Work \\Sub", "Work/Sub"},
      {"D: ", "Work/Sub"},              {" ", "Work/Sub"},
      {"D:\\ ", ""},                    {"D:\\Work\\   \\Sub ", "Work/Sub"},
  };
  DosEnterDir("D:\\Work\\Sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DosEnterDir(c.path);
    EXPECT_EQ(Cwd(), std::string(c.cwd).empty() ? root : Host(c.cwd));
    DosEnterDir("D:\\Work\\Sub");
  }
  MakeFile("Work/Sub/FILES.DAT", "x");
  EXPECT_TRUE(DosCanOpenForRead("FILES.DAT  "));
}

// After a batch file the door is back on its drive and directories, whatever
// drive and CD lines the batch file ran.
TEST_F(DosPathTest, SavedDrivesComeBackWholeAfterABatchFile) {
  MakeDir("C/WORK");
  MakeDir("D/TAPE");
  MakeDir("D/AREA");
  DriveRoots two;
  two['C' - 'A'] = Host("C");
  two['D' - 'A'] = Host("D");
  std::filesystem::current_path(Host("C/WORK"));
  DosInitDrives(two);
  DosEnterDir("D:\\AREA");
  DosEnterDir("C:\\WORK");
  const DosDriveState saved = DosSaveDrives();
  ASSERT_TRUE(DosSelectDrive(3));
  DosChDir("\\TAPE");
  DosChDir("C:\\");
  EXPECT_EQ(Cwd(), Host("D/TAPE"));
  DosRestoreDrives(saved);
  EXPECT_EQ(DosCurrentDrive(), 2);
  EXPECT_EQ(Cwd(), Host("C/WORK"));
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "AREA");
}

}  // namespace

// The DOS path personality: drive letters, both separators, names matched
// ignoring case, "." and "..", a current directory per drive.
#include <vector>

#include "tests/platform/dos_fixture.h"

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

TEST_F(DosPathTest, StartUpOutsideEveryDriveTakesTheRootOfC) {
  DriveRoots narrow;
  narrow['C' - 'A'] = Host("Work");
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  DosInitDrives(narrow);
  EXPECT_EQ(DosCurrentDrive(), 2);
  std::string dir = "x";
  ASSERT_TRUE(DosCurrentDir(2, &dir));
  EXPECT_EQ(dir, "");
  // The process follows, so a relative name opens where the door says it does.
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

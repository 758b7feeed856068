// DRIVE: the drive and directory saved before the sysop's shell and
// restored after it, on the DOS layer over scratch directories.
#include "door/drive.h"

#include "tests/door/door_lib_fixture.h"

namespace {

// Maps A, C and D to scratch directories and starts each test in the root of C. Letters left out
// of the map, such as Q, serve as drives that do not exist.
class DriveTest : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    // current_path reports a path with links resolved, so a linked temp directory would make the
    // Cwd comparisons fail.
    dir = std::filesystem::canonical(dir).string();
    for (const char* d : {"c/DOORS/TAPE", "c/GAMES", "a/UTIL", "d"}) {
      std::filesystem::create_directories(dir + "/" + d);
    }
    HostConfig config;
    config.drive['A' - 'A'] = dir + "/a";
    config.drive['C' - 'A'] = dir + "/c";
    config.drive['D' - 'A'] = dir + "/d";
    DosInitDrives(config.drive);
    ASSERT_TRUE(DosSelectDrive('C' - 'A'));
    DosChDir("C:\\");
  }
  void TearDown() override {
    // The working directory lies inside the scratch tree; the process must leave it before the
    // base class deletes that tree.
    std::filesystem::current_path("/");
    DosInitDrives(HostConfig().drive);
    DoorLibTest::TearDown();
  }
  std::string Cwd() const { return std::filesystem::current_path().string(); }
};

TEST_F(DriveTest, RootOfCIsSavedAndRestored) {
  // A root keeps its trailing backslash, while deeper directories are reported without one.
  EXPECT_EQ(GetCurrentDir(), "C:\\");
  std::string saved = GetCurrentDir();
  DosChDir("C:\\GAMES");
  SetCurrentDir(saved);
  EXPECT_EQ(GetCurrentDir(), "C:\\");
  EXPECT_EQ(Cwd(), dir + "/c");
}

TEST_F(DriveTest, ShellMovingToAnotherDriveAndDirectoryIsUndone) {
  DosChDir("C:\\DOORS\\TAPE");
  std::string saved = GetCurrentDir();
  EXPECT_EQ(saved, "C:\\DOORS\\TAPE");
  // In the shell: another directory of C, then drive A.
  DosChDir("C:\\GAMES");
  ASSERT_TRUE(DosSelectDrive(0));
  DosChDir("\\UTIL");
  EXPECT_EQ(GetCurrentDir(), "A:\\UTIL");

  // C was itself left in GAMES, so reselecting the drive is not enough: its directory must be put
  // back too.
  SetCurrentDir(saved);
  EXPECT_EQ(GetCurrentDrive(), "C:");
  EXPECT_EQ(GetCurrentDir(), "C:\\DOORS\\TAPE");
  EXPECT_EQ(Cwd(), dir + "/c/DOORS/TAPE");   // where the next child program starts
  std::string a_dir;
  ASSERT_TRUE(DosCurrentDir(0, &a_dir));
  EXPECT_EQ(a_dir, "UTIL");                  // drive A keeps its own directory
}

TEST_F(DriveTest, LowerCaseLocationSelectsItsDrive) {
  // Drive 3 is D, so the lower-case letter has to cause a real switch to C.
  ASSERT_TRUE(DosSelectDrive(3));
  SetCurrentDir("c:\\doors");
  EXPECT_EQ(GetCurrentDrive(), "C:");
  EXPECT_EQ(GetCurrentDir(), "C:\\DOORS");
}

TEST_F(DriveTest, DriveTextNamesTheCurrentDrive) {
  ASSERT_TRUE(DosSelectDrive(3));
  EXPECT_EQ(GetCurrentDrive(), "D:");
  EXPECT_EQ(GetCurrentDir(), "D:\\");
  ASSERT_TRUE(DosSelectDrive(0));
  EXPECT_EQ(GetCurrentDrive(), "A:");
}

TEST_F(DriveTest, RemovedDirectoryEndsInTheErrorExit) {
  DosChDir("C:\\DOORS\\TAPE");
  std::string saved = GetCurrentDir();
  // Steps out first, so that the directory removed is not the current one.
  DosChDir("C:\\");
  std::filesystem::remove(dir + "/c/DOORS/TAPE");
  EXPECT_EQ(ErrorNumber([&] { SetCurrentDir(saved); }), DosError::kPathNotFound);
}

TEST_F(DriveTest, LocationOnAnUnmappedDriveKeepsTheDriveAndEndsInTheErrorExit) {
  DosChDir("C:\\GAMES");
  EXPECT_EQ(ErrorNumber([] { SetCurrentDir("Q:\\GAMES"); }), DosError::kPathNotFound);
  // The failed call must leave both the drive and its directory as they were.
  EXPECT_EQ(GetCurrentDir(), "C:\\GAMES");
}

TEST_F(DriveTest, EmptyLocationChangesNoDirectory) {
  // Index 0 is A:, which is mapped here; no directory change follows.
  DosChDir("A:\\UTIL");
  // Naming A: above set that drive's directory without selecting it, so C is still current here.
  // The empty text then selects A, and UTIL shows that A's directory was left alone.
  DosChDir("C:\\GAMES");
  SetCurrentDir("");
  EXPECT_EQ(GetCurrentDir(), "A:\\UTIL");
  std::string c_dir;
  ASSERT_TRUE(DosCurrentDir(2, &c_dir));
  EXPECT_EQ(c_dir, "GAMES");
}

TEST_F(DriveTest, LocationWithoutALetterStaysOnTheCurrentDrive) {
  // The backslash is 92, and 92 - 65 gives 27, past the 25 that stands for Z.
  SetCurrentDir("\\DOORS");   // "\" - 65 names no drive
  EXPECT_EQ(GetCurrentDir(), "C:\\DOORS");
}

}  // namespace

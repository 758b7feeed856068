// The directory lock that keeps two doors out of one work folder, the
// same-directory test and the delete that never fails.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/dos/dos_fixture.h"

namespace {

// Checks the directory lock from both sides, along with the folder comparisons and the delete that
// answers with a bool. The other program is played inside this process: flock belongs to the open
// file description, so a separate open of the same folder conflicts just as another process would.
// DosReleaseDirectory takes no argument, so the lock is state shared by the whole process, and
// TearDown drops it before the scratch tree goes, even when a test stopped halfway.
class DosLockTest : public DosTest {
 protected:
  void TearDown() override {
    DosReleaseDirectory();
    DosTest::TearDown();
  }
  // Another program's hold on the directory: its own open and flock.
  int HoldElsewhere(const std::string& relative) {
    const int fd = open(Host(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // The descriptor is the hold: the caller frees the directory by closing it.
    return fd;
  }
  bool FreeElsewhere(const std::string& relative) {
    const int fd = open(Host(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Closing also drops a lock the probe has just won, so asking changes nothing.
    close(fd);
    return free;
  }
};

TEST_F(DosLockTest, ADirectoryHeldElsewhereIsReportedAndTakenOnceFree) {
  MakeDir("WORK");
  const int other = HoldElsewhere("WORK");
  EXPECT_EQ(DosLockDirectory("d:\\work"), DirectoryLock::kHeld);
  close(other);
  EXPECT_EQ(DosLockDirectory("D:\\WORK"), DirectoryLock::kTaken);
  EXPECT_FALSE(FreeElsewhere("WORK"));
  DosReleaseDirectory();
  EXPECT_TRUE(FreeElsewhere("WORK"));
}

TEST_F(DosLockTest, TheLockTouchesNothingInTheDirectory) {
  MakeDir("WORK");
  EXPECT_EQ(DosLockDirectory("D:\\WORK"), DirectoryLock::kTaken);
  // No lock file appears, so the folder's contents stay as they were.
  EXPECT_TRUE(std::filesystem::is_empty(Host("WORK")));
}

TEST_F(DosLockTest, AMissingDirectoryHoldsNothing) {
  EXPECT_EQ(DosLockDirectory("D:\\NOWHERE"), DirectoryLock::kNoFolder);
  MakeFile("FILE", "x");
  EXPECT_EQ(DosLockDirectory("D:\\FILE"), DirectoryLock::kNoFolder);
}

TEST_F(DosLockTest, SameDirectoryHoweverWritten) {
  MakeDir("WORK");
  MakeDir("OTHER");
  std::filesystem::create_directory_symlink(Host("WORK"), Host("LINK"));
  EXPECT_TRUE(DosSameDirectory("D:\\WORK", Host("WORK")));
  EXPECT_TRUE(DosSameDirectory("d:\\work\\", "D:\\LINK"));
  EXPECT_FALSE(DosSameDirectory("D:\\WORK", "D:\\OTHER"));
  // A folder that does not exist is not even the same as itself.
  EXPECT_FALSE(DosSameDirectory("D:\\NOWHERE", "D:\\NOWHERE"));
}

TEST_F(DosLockTest, DirectoryWithinAnotherHoweverWritten) {
  MakeDir("RESTORE");
  MakeDir("RESTORE/BIN");
  MakeDir("RESTORED");
  std::filesystem::create_directory_symlink(Host("RESTORE/BIN"), Host("LINK"));
  EXPECT_TRUE(DosDirectoryWithin("D:\\RESTORE\\BIN", "d:\\restore"));
  // A directory counts as within itself.
  EXPECT_TRUE(DosDirectoryWithin("D:\\RESTORE", "D:\\RESTORE"));
  EXPECT_TRUE(DosDirectoryWithin("D:\\LINK", Host("RESTORE")));  // where the link leads
  EXPECT_TRUE(DosDirectoryWithin("D:\\RESTORE\\BIN", "D:\\"));
  EXPECT_FALSE(DosDirectoryWithin("D:\\RESTORED", "D:\\RESTORE"));  // a name that only starts so
  EXPECT_FALSE(DosDirectoryWithin("D:\\RESTORE", "D:\\RESTORE\\BIN"));
  EXPECT_FALSE(DosDirectoryWithin("D:\\NOWHERE", "D:\\"));
}

TEST_F(DosLockTest, TryDeleteRemovesAFileOrALinkAndNothingElse) {
  MakeDir("DIR");
  MakeFile("TARGET", "keep");
  MakeFile("GONE.ZIP", "x");
  std::filesystem::create_symlink(Host("TARGET"), Host("LINK.ZIP"));
  EXPECT_TRUE(DosTryDelete("D:\\gone.zip"));
  EXPECT_FALSE(std::filesystem::exists(Host("GONE.ZIP")));
  EXPECT_TRUE(DosTryDelete("D:\\LINK.ZIP"));
  // Deleting the link took only the link; its target keeps its contents.
  EXPECT_EQ(Contents("TARGET"), "keep");
  // A missing file and a directory both answer false, without the error exit DosDelete takes.
  EXPECT_FALSE(DosTryDelete("D:\\NONE.ZIP"));
  EXPECT_FALSE(DosTryDelete("D:\\DIR"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("DIR")));
}

}  // namespace

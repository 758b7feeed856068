// Files the door creates or appends to: in a folder other users may write, a
// link at the name is refused; in a folder of the door's own user it is
// followed, as a sysop's linked ACTIVITY.LOG must be.
#include "platform/dos/guarded_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/failure_report.h"
#include "platform/linux/factories.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

class GuardedOpenTest : public DosTest {
 protected:
  // A folder of the test's own with the given mode, holding a link
  // LOG.TXT to TARGET.TXT beside the folder.
  std::string FolderWithLink(const std::string& name, mode_t mode) {
    // Each call in a test needs a new folder name, since create_symlink throws if LOG.TXT is
    // already there. TARGET.TXT is shared and starts again as "kept\n".
    MakeDir(name);
    MakeFile("TARGET.TXT", "kept\n");
    std::filesystem::create_symlink(Host("TARGET.TXT"), Host(name + "/LOG.TXT"));
    // chmod is not subject to the umask, so modes such as 0775 and 01777 arrive exactly as given.
    chmod(Host(name).c_str(), mode);
    return Host(name);
  }
  void TearDown() override {
    // The noted failure outlives the fixture object, so it is cleared here to keep it from the
    // next test.
    ClearFailure();
    DosTest::TearDown();
  }
};

TEST_F(GuardedOpenTest, ALinkIsFollowedOnlyWhereNobodyElseMayWrite) {
  struct Case {
    const char* folder;
    mode_t mode;
    bool followed;
  };
  // Write permission for the group or for others is enough to refuse. The sticky bit in 01777
  // makes no difference: it limits who may remove a name, not who may put a link there.
  const Case cases[] = {
      {"OWN", 0755, true},
      {"OWNPRIV", 0700, true},
      {"GROUP", 0775, false},
      {"WORLD", 0777, false},
      {"STICKY", 01777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = FolderWithLink(c.folder, c.mode);
    std::string why;
    const int fd = OpenGuarded(folder + "/LOG.TXT", O_WRONLY | O_APPEND | O_CREAT, 0644, &why);
    // Taken at once, because later library calls may overwrite errno.
    const int saved = errno;
    if (c.followed) {
      ASSERT_GE(fd, 0) << why;
      ASSERT_EQ(write(fd, "more\n", 5), 5);
      close(fd);
      EXPECT_EQ(Contents("TARGET.TXT"), "kept\nmore\n");
      MakeFile("TARGET.TXT", "kept\n");
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(saved, ELOOP);
      EXPECT_NE(why.find(folder + "/LOG.TXT: a symbolic link in " + folder), std::string::npos)
          << why;
      EXPECT_NE(why.find("other users may write: not followed"), std::string::npos) << why;
      EXPECT_EQ(Contents("TARGET.TXT"), "kept\n");
    }
  }
}

TEST_F(GuardedOpenTest, ADanglingLinkCreatesNothingWhereOthersMayWrite) {
  MakeDir("WORLD");
  // The target does not exist. A plain open with O_CREAT would follow the link and create NEW.TXT
  // outside the folder, so the return value alone would not prove enough.
  std::filesystem::create_symlink(Host("NEW.TXT"), Host("WORLD/LOG.TXT"));
  chmod(Host("WORLD").c_str(), 0777);
  std::string why;
  EXPECT_EQ(OpenGuarded(Host("WORLD/LOG.TXT"), O_WRONLY | O_CREAT | O_APPEND, 0644, &why), -1);
  EXPECT_FALSE(std::filesystem::exists(Host("NEW.TXT")));
}

TEST_F(GuardedOpenTest, APlainFileWhereOthersMayWriteIsOpenedAndCreated) {
  MakeDir("WORLD");
  chmod(Host("WORLD").c_str(), 0777);
  std::string why;
  // The counterpart of the refusals: the folder's mode alone does not stop an open, only a link at
  // the name does.
  const int fd = OpenGuarded(Host("WORLD/NEW.TXT"), O_WRONLY | O_CREAT | O_APPEND, 0644, &why);
  ASSERT_GE(fd, 0) << why;
  close(fd);
  EXPECT_TRUE(std::filesystem::is_regular_file(Host("WORLD/NEW.TXT")));
  EXPECT_TRUE(OthersMayWrite(Host("WORLD")));
}

TEST_F(GuardedOpenTest, AFolderOfAnotherUserCountsAsOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  // Mode 0755 passes for the test's own user in the table above, so here the refusal can come only
  // from the owner, changed on the next line.
  const std::string folder = FolderWithLink("THEIRS", 0755);
  ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
  EXPECT_TRUE(OthersMayWrite(folder));
  std::string why;
  EXPECT_EQ(OpenGuarded(folder + "/LOG.TXT", O_WRONLY | O_APPEND, 0, &why), -1);
  EXPECT_NE(why.find("owner uid 4242"), std::string::npos) << why;
}

TEST_F(GuardedOpenTest, AnAppendThroughARefusedLinkIsAccessDenied) {
  FolderWithLink("WORLD", 0777);
  DosTextFile log;
  // The refusal reaches the DOS caller as an error code, while the host's reason is kept in the
  // failure cause.
  EXPECT_EQ(ErrorOf([&] { log.Append("D:\\WORLD\\LOG.TXT"); }), DosError::kAccessDenied);
  EXPECT_NE(FailureCause().find("a symbolic link in " + Host("WORLD")), std::string::npos)
      << FailureCause();
  FolderWithLink("OWN", 0755);
  // The same object is used again, so a refused Append must leave it able to open another file.
  log.Append("D:\\OWN\\LOG.TXT");
  log.WriteLine("linked on purpose");
  log.Close();
  // WriteLine ends its line with CR LF; the line already there keeps its bare LF.
  EXPECT_EQ(Contents("TARGET.TXT"), "kept\nlinked on purpose\r\n");
}

TEST_F(GuardedOpenTest, TheDiagnosticLogRefusesALinkWhereOthersMayWrite) {
  const std::string folder = FolderWithLink("WORLD", 0777);
  std::string error;
  EXPECT_EQ(NewLinuxDiagnosticLog(folder + "/LOG.TXT", &error), nullptr);
  // rfind with position 0 is a test for a prefix: the message must begin with the setting's name
  // and the path.
  EXPECT_EQ(error.rfind("LOG " + folder + "/LOG.TXT: a symbolic link in ", 0), 0u) << error;
  EXPECT_EQ(Contents("TARGET.TXT"), "kept\n");
}

}  // namespace

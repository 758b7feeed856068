// Where doors put their sockets and what a watcher trusts: the folders a
// door tries, the default folders' users, and the owners and modes that
// keep a socket another user planted from being watched.
#include "platform/linux/monitor_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The tests check folder choice, trust and preparation against real directories, so the owners and
// modes judged are the ones the kernel reports. Each test gets a fresh root under /tmp, in which
// Folder builds one directory per case, and the whole tree goes at the end. Cases that need a
// folder of another user run only as root, because chown to another user needs that right. The
// last test works directly in /tmp, since its rule hangs on the folder's full path.
class MonitorFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lumo-folder-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::string Folder(const std::string& name, mode_t mode, uid_t owner) {
    const std::string dir = root + "/" + name;
    std::filesystem::create_directory(dir);
    // The umask cuts the mode a directory is created with but not chmod: under umask 022 a 0777
    // folder would otherwise come out as 0755 and test nothing.
    chmod(dir.c_str(), mode);
    if (owner != getuid()) {
      EXPECT_EQ(chown(dir.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    return dir;
  }

  std::string root;
};

TEST_F(MonitorFolderTest, DoorTriesRunThenTheUsersRuntimeFolderThenTmp) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // A copy, because setenv may overwrite the text getenv pointed to. Afterwards saved is compared
  // with null only, to tell an unset variable from an empty one.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  const std::vector<std::string> folders = MonitorFolders(HostConfig{});
  const std::string tmp = "/tmp/lumodisk-" + std::to_string(getuid());
  // Root's runtime folder is not a place for a door that serves others.
  if (getuid() == 0) {
    EXPECT_EQ(folders, (std::vector<std::string>{"/run/lumodisk", tmp}));
  } else {
    EXPECT_EQ(folders, (std::vector<std::string>{"/run/lumodisk", "/run/user/4242/lumodisk", tmp}));
  }
  setenv("XDG_RUNTIME_DIR", "relative/not/taken", 1);
  // Two for root and for others alike: the relative path is dropped, which leaves /run/lumodisk
  // and the one in /tmp.
  EXPECT_EQ(MonitorFolders(HostConfig{}).size(), 2u);
  if (saved != nullptr)
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");

  HostConfig named;
  named.monitor_dir = "/srv/bbs/monitor";
  EXPECT_EQ(MonitorFolders(named), std::vector<std::string>{"/srv/bbs/monitor"});
  // Switching the monitor off wins even over a folder named in the config.
  named.monitor_on = false;
  EXPECT_TRUE(MonitorFolders(named).empty());
}

TEST_F(MonitorFolderTest, DefaultTmpFolderIsMeantForTheUserItIsNamedFor) {
  struct Case {
    std::string dir;
    long user;
  };
  // -1 means the path names no user: no digits, trailing text, a deeper path, another parent, or a
  // number too big for a 32-bit uid.
  const std::vector<Case> cases = {
      {"/tmp/lumodisk-1000", 1000}, {"/tmp/lumodisk-0", 0},
      {"/tmp/lumodisk-", -1},       {"/tmp/lumodisk-10x", -1},
      {"/tmp/lumodisk-1000/a", -1}, {"/run/lumodisk", -1},
      {"/srv/lumodisk-1000", -1},   {"/tmp/lumodisk-12345678901", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderUser(c.dir), c.user) << c.dir;
}

TEST_F(MonitorFolderTest, WatcherTrustsOnlyFoldersOfTheDoorsUserOrRoot) {
  const uid_t me = getuid();
  const uid_t other = me + 4242;
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    uid_t door;
    bool made_by_door;
    std::string why;  // after "<dir>: "; "" when trusted
  };
  std::vector<Case> cases = {
      {"mine", 0770, me, me, true, ""},
      {"anybody-writes", 0777, me, me, true, "anybody may write in the folder"},
  };
  if (me == 0) {
    cases.push_back({"the-doors-users", 0770, other, other, true, ""});
    cases.push_back({"roots-monitor-folder", 0770, 0, other, false, ""});
    // Same owner and mode as the case before; only made_by_door differs, and it turns root's
    // folder from trusted to refused.
    cases.push_back(
        {"roots-board-folder", 0770, 0, other, true, "the folder is not the door's user's"});
    cases.push_back(
        {"a-third-users", 0770, other, other + 1, false, "the folder is not the door's user's"});
  }
  for (const Case& c : cases) {
    const std::string dir = Folder(c.name, c.mode, c.owner);
    const std::string why = TrustedFolder(dir, c.door, c.made_by_door);
    EXPECT_EQ(why, c.why.empty() ? "" : dir + ": " + c.why) << c.name;
  }
  const std::string link = root + "/link";
  // The target alone would pass, like "mine" above, so the refusal comes from the link itself.
  std::filesystem::create_directory_symlink(Folder("target", 0770, me), link);
  EXPECT_EQ(TrustedFolder(link, me, false), link + ": not a folder");
}

TEST_F(MonitorFolderTest, FolderInTmpMadeFirstByAnotherUserIsNotTrusted) {
  if (getuid() != 0) GTEST_SKIP() << "only root can give a folder away";
  // A number no user has, this test's own: /tmp/lumodisk-<it> is nobody
  // else's name.
  const uid_t meant = 3000000000u + static_cast<uid_t>(getpid());
  const uid_t planter = 4242;
  const std::string dir = "/tmp/lumodisk-" + std::to_string(meant);
  // mkdir fails on an existing name, so the test never goes on with a folder it did not make.
  ASSERT_EQ(mkdir(dir.c_str(), 0770), 0);
  ASSERT_EQ(chown(dir.c_str(), planter, static_cast<gid_t>(-1)), 0);
  // The planter's own fake door passes every owner rule but the name's.
  EXPECT_EQ(TrustedFolder(dir, planter, false),
            dir + ": the door is not of user " + std::to_string(meant));
  EXPECT_EQ(PrepareMonitorFolder(dir), "the folder belongs to another user");
  // This folder lies outside root, so TearDown would not remove it.
  rmdir(dir.c_str());
}

}  // namespace

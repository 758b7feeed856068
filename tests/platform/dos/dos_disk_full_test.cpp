// A disk that fills while the door writes: the error exit with "disk full",
// and never half a line left in the file.  Each case runs in a child process
// (a file size limit, or a small tmpfs in a mount namespace of its own), so
// nothing of it reaches the other tests.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/platform/dos/dos_fixture.h"

namespace {

constexpr int kLineBytes = 100;   // 98 characters and CR LF
constexpr int kSkip = 77;
constexpr int kNoFailure = 70;

// The child's error exit: the error number becomes its exit status.
[[noreturn]] void ExitWithNumber(int number) { _exit(number); }

// In the child: writes lines until the error exit ends it.
[[noreturn]] void WriteUntilFull(const std::string& path, bool append) {
  InstallErrorExit([](DosError error) { ExitWithNumber(DosErrorNumber(error)); });
  DosTextFile f;
  if (append) {
    f.Append(path);
  } else {
    f.Create(path);
  }
  const std::string line(kLineBytes - 2, 'L');
  for (int i = 0; i < 100000; ++i) f.WriteLine(line);
  _exit(kNoFailure);
}

int WaitFor(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class DiskFullTest : public DosTest {
 protected:
  // Every line of the file is a whole line of the test's.
  void ExpectWholeLines(const std::string& bytes, size_t head) {
    ASSERT_GE(bytes.size(), head);
    ASSERT_EQ((bytes.size() - head) % kLineBytes, 0u) << bytes.size();
    const std::string line = std::string(kLineBytes - 2, 'L') + "\r\n";
    for (size_t at = head; at < bytes.size(); at += kLineBytes) {
      ASSERT_EQ(bytes.compare(at, kLineBytes, line), 0) << "at " << at;
    }
  }
};

struct LimitCase {
  rlim_t limit;
  bool append;
  const char* what;
};

TEST_F(DiskFullTest, FileSizeLimitEndsInDiskFullWithWholeLinesOnly) {
  const std::string head = "EARLIER ENTRY\r\n";
  const LimitCase cases[] = {
      {1000, true, "a line cut short by the limit, appending"},
      {1000, false, "a line cut short by the limit, a new file"},
      {915, true, "the limit reached exactly at a line's end"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("ACTIVITY.LOG", c.append ? head : "");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kSkip);
      WriteUntilFull("D:\\ACTIVITY.LOG", c.append);
    }
    ASSERT_EQ(WaitFor(child), DosErrorNumber(DosError::kDiskFull));
    std::string bytes = Contents("ACTIVITY.LOG");
    size_t kept = c.append ? head.size() : 0;
    if (c.append) {
      EXPECT_EQ(bytes.substr(0, head.size()), head);
    }
    ExpectWholeLines(bytes, kept);
    EXPECT_EQ(bytes.size(), kept + (c.limit - kept) / kLineBytes * kLineBytes);
  }
}

// The child mounts a 16 KB tmpfs in a mount namespace of its own, fills it,
// and checks what is left, since the mount goes with it.  Exit status: 0
// when all held, kSkip when mounting is not allowed here, else the failure.
enum TmpfsOutcome { kHeld = 0, kWrongNumber = 1, kHalfLine = 2, kNothingWritten = 3 };

[[noreturn]] void FillSmallTmpfs(const std::string& mount_point) {
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("lumo-h1", mount_point.c_str(), "tmpfs", 0, "size=16k") != 0) {
    _exit(kSkip);
  }
  pid_t writer = fork();
  if (writer == 0) WriteUntilFull("E:\\FULL.LOG", true);
  if (WaitFor(writer) != DosErrorNumber(DosError::kDiskFull)) _exit(kWrongNumber);
  std::ifstream in(mount_point + "/FULL.LOG", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  if (bytes.empty()) _exit(kNothingWritten);
  if (bytes.size() % kLineBytes != 0 || bytes.substr(bytes.size() - 2) != "\r\n") _exit(kHalfLine);
  _exit(kHeld);
}

TEST_F(DiskFullTest, FullFileSystemEndsInDiskFullWithWholeLinesOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  MakeDir("small");
  drives['E' - 'A'] = Host("small");
  DosInitDrives(drives);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) FillSmallTmpfs(Host("small"));
  int outcome = WaitFor(child);
  if (outcome == kSkip) GTEST_SKIP() << "this machine refuses the tmpfs mount";
  EXPECT_NE(outcome, kWrongNumber) << "the error exit did not say disk full";
  EXPECT_NE(outcome, kHalfLine) << "half a line was left in the file";
  EXPECT_NE(outcome, kNothingWritten) << "no line reached the file";
  EXPECT_EQ(outcome, kHeld);
  EXPECT_FALSE(std::filesystem::exists(Host("small/FULL.LOG")));   // it was on the tmpfs
}

}  // namespace

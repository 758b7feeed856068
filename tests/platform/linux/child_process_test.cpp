// The child-process unit on real children: what they start with, how their
// end reads, the wait with a limit, the stop, and the program search.
#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Describes a child that runs the script with sh. Nothing starts until a ChildProcess is made from
// it, so a test can still change streams, directory or environment.
ChildSpec Shell(const std::string& script) {
  ChildSpec spec;
  spec.program = FindProgram("sh");
  spec.argv = {"sh", "-c", script};
  spec.env = ChildEnvironment({});
  return spec;
}

// Everything a pipe's read end gets until every writer has closed it.
std::string ReadAll(int fd) {
  // read returns 0 only when no write end is open any more, so the caller must close its own copy
  // first or this waits for ever.
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumo-child-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Links in the path are resolved, so that it compares equal to what "pwd -P" prints in the
    // child.
    dir_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string MakeFile(const std::string& name, mode_t mode) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    // Set after writing and free of the umask, so the execute bits are just those the test asks
    // for.
    chmod(path.c_str(), mode);
    return path.string();
  }

  fs::path dir_;
};

struct EndCase {
  const char* name;
  const char* script;
  // A normal end gives the exit code; a signal gives 128 plus its number, so SIGTERM (15) reads
  // 143 and SIGKILL (9) reads 137.
  int status;
};

class ChildEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ChildEnd, ReadsAsAShellReportsIt) {
  ChildProcess child(Shell(GetParam().script));
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), GetParam().status);
  // The status must still be there after Wait has collected the child.
  EXPECT_EQ(child.Result().status, GetParam().status);
  EXPECT_TRUE(child.Result().Started());
}

// The last argument makes each case's name part of its test name, so names must be unique and hold
// no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, ChildEnd,
                         ::testing::Values(EndCase{"Success", "exit 0", 0},
                                           EndCase{"ExitCode", "exit 3", 3},
                                           EndCase{"KilledByTerm", "kill -TERM $$", 128 + SIGTERM},
                                           EndCase{"KilledByKill", "kill -KILL $$", 128 + SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, StartsWithDefaultSignalsWhateverWeIgnore) {
  // A shell keeps a signal it was started with ignored; reset, SIGINT ends it.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across fork and exec, so without a reset the child would
  // inherit this. Our own handling is put back right after the constructor, which is where the
  // child starts.
  sigaction(SIGINT, &ignore, &saved);
  ChildProcess child(Shell("kill -INT $$; exit 0"));
  sigaction(SIGINT, &saved, nullptr);
  ASSERT_TRUE(child.Started());
  // Had the child kept SIGINT ignored, its kill would do nothing and "exit 0" would give 0 in
  // place of 130.
  EXPECT_EQ(child.Wait(), 128 + SIGINT);
}

TEST(ChildProcess, InheritsNoDescriptorButItsStreams) {
  int leak[2];
  ASSERT_EQ(pipe(leak), 0);   // no close-on-exec: only the unit keeps it from the child
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // exec puts sleep in the shell's place, so the stop signal meets one process and no orphan is
  // left holding the pipe.
  ChildSpec spec = Shell("echo started; exec sleep 30");
  spec.out = out[1];
  ChildProcess child(spec);
  close(out[1]);
  // With our write end closed, only a copy leaked to the child could keep this pipe open.
  close(leak[1]);
  ASSERT_TRUE(child.Started());
  char line[16] = {};
  // Waiting for the child's first output proves that it is past its start before the other pipe is
  // looked at.
  ASSERT_GT(read(out[0], line, sizeof line - 1), 0);
  // The child runs and holds its stdout, yet no writer of the other pipe is left.
  pollfd hang_up{leak[0], POLLIN, 0};
  // No waiting is needed: poll reports the hang-up at once if the last writer is gone, and 0 if
  // the child holds one.
  EXPECT_EQ(poll(&hang_up, 1, 0), 1);
  EXPECT_NE(hang_up.revents & POLLHUP, 0);
  EXPECT_EQ(child.Stop(), 128 + SIGTERM);
  close(leak[0]);
  close(out[0]);
}

// The caller's line handed down: the descriptors it is told to keep reach
// the child under their own numbers, close-on-exec or not; the rest do not.
TEST(ChildProcess, KeepsTheDescriptorsItIsToldTo) {
  int kept[2], other[2], out[2];
  ASSERT_EQ(pipe2(kept, O_CLOEXEC), 0);
  ASSERT_EQ(pipe(other), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string k = std::to_string(kept[1]), o = std::to_string(other[1]);
  // A redirection to a descriptor that is not open fails, so each echo turns into yes or no. The
  // subshell lets the shell's own complaint about the second go to /dev/null.
  ChildSpec spec = Shell("echo kept >&" + k + " && echo yes || echo no; "
                         "(echo other >&" + o + ") 2>/dev/null && echo yes || echo no");
  spec.out = out[1];
  spec.keep = {kept[1]};
  ChildProcess child(spec);
  // All our write ends must go before ReadAll, or it would never see the end of the pipes.
  close(out[1]);
  close(kept[1]);
  close(other[1]);
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ReadAll(out[0]), "yes\nno\n");
  EXPECT_EQ(ReadAll(kept[0]), "kept\n");
  EXPECT_EQ(ReadAll(other[0]), "");
  for (int fd : {kept[0], other[0], out[0]}) close(fd);
}

TEST_F(ScratchDir, StartsInItsDirectoryWithItsEnvironment) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  setenv("LUMODISK_CHILD_TEST", "ours", 1);
  ChildSpec spec = Shell("printf '%s %s' \"$(pwd -P)\" \"$LUMODISK_CHILD_TEST\"");
  // Built while our own variable still says "ours", so the child's "theirs" shows that the given
  // entry wins.
  spec.env = ChildEnvironment({{"LUMODISK_CHILD_TEST", "theirs"}});
  unsetenv("LUMODISK_CHILD_TEST");
  spec.out = out[1];
  spec.directory = dir_.string();
  ChildProcess child(spec);
  close(out[1]);
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(ReadAll(out[0]), dir_.string() + " theirs");
  EXPECT_EQ(child.Wait(), 0);
  close(out[0]);
}

TEST(ChildProcess, AWaitWithALimitLeavesTheChildRunning) {
  ChildProcess child(Shell("exec sleep 30"));
  ASSERT_TRUE(child.Started());
  EXPECT_FALSE(child.WaitFor(50));
  EXPECT_FALSE(child.Reaped());
  // Reap does not wait: with the child still asleep it answers false and leaves it to Stop.
  EXPECT_FALSE(child.Reap());
  EXPECT_EQ(child.Stop(), 128 + SIGTERM);
  EXPECT_TRUE(child.Reaped());
}

TEST(ChildProcess, ADestroyedChildIsStoppedAndReaped) {
  pid_t pid = -1;
  {
    ChildProcess child(Shell("exec sleep 30"));
    ASSERT_TRUE(child.Started());
    // Noted inside the block, since the object is gone when the check is made.
    pid = child.SignalTarget();
  }
  // Signal 0 sends nothing and only asks whether the process exists; an unreaped child would still
  // answer with 0.
  EXPECT_NE(kill(pid, 0), 0);   // gone, and reaped: no zombie answers
}

TEST_F(ScratchDir, AChildThatCannotStartSaysWhy) {
  ChildSpec spec = Shell("exit 0");
  spec.program = FindProgram("no-such-program-here");
  ChildProcess missing(spec);
  EXPECT_FALSE(missing.Started());
  EXPECT_TRUE(missing.error().NotFound());
  // 127 is what a shell gives for a command it cannot find.
  EXPECT_EQ(missing.Result().status, 127);

  spec.program = MakeFile("not-executable", 0644);
  ChildProcess refused(spec);
  EXPECT_FALSE(refused.Started());
  EXPECT_TRUE(refused.error());
  EXPECT_FALSE(refused.error().NotFound());
  EXPECT_EQ(refused.error().Text(), "Permission denied");

  spec.program = FindProgram("sh");
  spec.directory = (dir_ / "no-such-directory").string();
  ChildProcess nowhere(spec);
  // A missing directory reads as NotFound too, so that answer alone does not tell which of the two
  // was absent.
  EXPECT_TRUE(nowhere.error().NotFound());
}

TEST(SearchPath, EmptyEntriesAreDropped) {
  // An empty entry in PATH traditionally means the current directory; dropping it keeps the search
  // out of there.
  EXPECT_EQ(SplitSearchPath("/a::/b:"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(SplitSearchPath(":/a"), (std::vector<std::string>{"/a"}));
  EXPECT_TRUE(SplitSearchPath("").empty());
}

TEST_F(ScratchDir, FindProgramTakesTheFirstExecutableFileOnThePath) {
  MakeFile("one/tool", 0644);                       // not executable
  fs::create_directories(dir_ / "two" / "tool");    // a directory
  const std::string wanted = MakeFile("three/tool", 0755);
  MakeFile("four/tool", 0755);
  const char* saved = getenv("PATH");
  const std::string saved_path = saved != nullptr ? saved : "";
  // The two wrong candidates come first and a second good one last, so only skipping the former
  // and stopping at the first match gives "three".
  const std::string dirs = (dir_ / "one").string() + ":" + (dir_ / "two").string() + "::" +
                           (dir_ / "three").string() + ":" + (dir_ / "four").string();
  setenv("PATH", dirs.c_str(), 1);
  // The results are collected now and checked after PATH is back, as the variable is shared by the
  // whole process.
  const std::string found = FindProgram("tool");
  const std::string absent = FindProgram("absent");
  unsetenv("PATH");
  const std::string by_default = FindProgram("sh");
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(found, wanted);
  EXPECT_EQ(absent, "");
  EXPECT_FALSE(by_default.empty());   // PATH unset: the system's default path
  // A name with a slash is taken as a path and not searched for, but it must still be executable,
  // as the next line shows.
  EXPECT_EQ(FindProgram(wanted), wanted);
  EXPECT_EQ(FindProgram((dir_ / "one" / "tool").string()), "");
}

TEST(ChildEnvironment, EntriesAreSetOnceAndReplaceOurs) {
  setenv("LUMODISK_HOST", "/old/HOST.CNF", 1);
  const std::vector<std::string> env = ChildEnvironment({{"LUMODISK_HOST", "/new/HOST.CNF"}});
  unsetenv("LUMODISK_HOST");
  int count = 0;
  for (const std::string& e : env) {
    if (e.rfind("LUMODISK_HOST=", 0) == 0) {
      ++count;
      EXPECT_EQ(e, "LUMODISK_HOST=/new/HOST.CNF");
    }
  }
  // With two entries of one name, which value the child sees would depend on how it looks them up.
  EXPECT_EQ(count, 1);
}

}  // namespace

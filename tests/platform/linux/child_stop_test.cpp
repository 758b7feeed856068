// A program that will not end: the stop of a child told to go, and of a
// batch program whose caller has hung up, ends in SIGKILL to its group.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/child_process.h"
#include "platform/linux/child_runs.h"
#include "platform/linux/termination_signals.h"
#include "tests/fakes/fake_platform.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGraceMs = 300;

ChildSpec Shell(const std::string& script) {
  ChildSpec spec;
  spec.program = FindProgram("sh");
  spec.argv = {"sh", "-c", script};
  spec.env = ChildEnvironment({});
  return spec;
}

// true when no process has the pid, or only its zombie is left for init.
bool Gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// Waits until the process is gone; a SIGKILL is delivered on its own time.
bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 200 && !Gone(pid); ++i) usleep(10000);
  return Gone(pid);
}

TEST(ChildStop, AChildThatIgnoresSigtermIsKilledAfterTheGrace) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  ChildSpec spec = Shell("trap '' TERM; echo ready; while :; do sleep 0.05; done");
  spec.out = ready[1];
  ChildProcess child(spec);
  close(ready[1]);
  ASSERT_TRUE(child.Started());
  char said[6] = {};
  ASSERT_EQ(read(ready[0], said, 5), 5);   // its trap is set
  EXPECT_EQ(child.Stop(kGraceMs), 128 + SIGKILL);
  close(ready[0]);
}

TEST(ChildStop, AChildThatHonoursSigtermEndsByIt) {
  ChildProcess child(Shell("exec sleep 30"));
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Stop(kGraceMs), 128 + SIGTERM);
}

// The door killed outright (SIGKILL: no Stop runs) takes its child with it,
// one that ignores SIGTERM and SIGHUP included.
TEST(ChildStop, AChildEndsWithTheProgramThatStartedIt) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    ChildProcess child(Shell("trap '' TERM HUP INT; exec sleep 30"));
    const pid_t pid = child.SignalTarget();
    ssize_t ignored = write(report[1], &pid, sizeof pid);
    (void)ignored;
    raise(SIGKILL);
  }
  close(report[1]);
  pid_t child = 0;
  ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(door, &status, 0), door);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(GoneSoon(child));
}

// The pty pump: the child says "ready" once its traps are set; the test acts
// only then, from the output callback.
FakeSerialLine* g_line = nullptr;
bool g_signal_when_ready = false;
std::string g_seen;

void WatchOutput(const char* bytes, size_t count) {
  const bool was_ready = g_seen.find("ready") != std::string::npos;
  g_seen.append(bytes, count);
  if (was_ready || g_seen.find("ready") == std::string::npos) return;
  if (g_signal_when_ready) NoteTerminationSignal(SIGTERM);
  if (g_line != nullptr) g_line->carrier = false;
}

struct StopCase {
  const char* label;
  const char* script;
  bool by_signal;   // the door is told to stop; else the caller hangs up
  int status;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class PtyChildStop : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    InstallTerminationSignals();
    ForgetTerminationSignal();
    g_seen.clear();
    line_.open = true;
    g_line = GetParam().by_signal ? nullptr : &line_;
    g_signal_when_ready = GetParam().by_signal;
    char pattern[] = "/tmp/lumo-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ForgetTerminationSignal();
    g_line = nullptr;
    fs::remove_all(dir_);
  }
  FakeSerialLine line_;
  fs::path dir_;
};

TEST_P(PtyChildStop, TheProgramAndItsGroupEndWithinTheGrace) {
  const fs::path pid_file = dir_ / "left.pid";
  // Every script leaves a child that ignores SIGTERM and SIGHUP.
  const std::string script = "trap '' TERM HUP INT; sleep 30 & echo $! > '" + pid_file.string() +
                             "'; " + GetParam().script;
  PtyChildIo io;
  io.output = WatchOutput;
  io.line = &line_;
  io.stop_grace_ms = kGraceMs;
  const std::string sh = FindProgram("sh");
  const ChildResult result = RunChildOnPty(sh, {"sh", "-c", script}, ChildEnvironment({}), io);
  EXPECT_EQ(result.status, GetParam().status) << g_seen;
  std::ifstream in(pid_file);
  pid_t left = 0;
  in >> left;
  ASSERT_GT(left, 0);
  // The program's own child, which ignores SIGTERM and SIGHUP with it.
  EXPECT_TRUE(GoneSoon(left));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PtyChildStop,
    ::testing::Values(
        StopCase{"IgnoresTermToldToStop", "echo ready; wait", true, 128 + SIGKILL},
        StopCase{"IgnoresTermCallerGone", "echo ready; wait", false, 128 + SIGKILL},
        StopCase{"EndsOnTermCallerGoneLeavingAChild",
                 "trap - TERM; echo ready; while :; do sleep 0.05; done", false,
                 128 + SIGTERM}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.label); });

}  // namespace

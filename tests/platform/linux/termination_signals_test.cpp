// SIGTERM and SIGHUP: noted, not fatal; the idle wait wakes; a child the door
// waits for gets the signal; a batch file stops after the program it hit.
#include "platform/linux/termination_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/host_config.h"
#include "platform/linux/factories.h"
#include "tests/platform/linux/pty_pair.h"

namespace {

namespace fs = std::filesystem;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// A child in a process group of its own, as the batch interpreter starts
// programs; it sleeps until a signal ends it.  It is ready only once it says
// so: its group made and the default actions of SIGTERM and SIGHUP back, so
// a signal sent after this returns ends it instead of meeting the handler
// it inherited.
pid_t StartSleeperGroup() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    setsid();
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    const char byte = 'r';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    close(ready[1]);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  ssize_t got;
  while ((got = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  return got == 1 ? pid : -1;
}

// The signal that ended the child, or 0 when it ended otherwise.
int EndingSignal(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

class TerminationSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTerminationSignals();
    ForgetTerminationSignal();
  }
  // The rest of the test binary gets the default actions back.
  void TearDown() override {
    ForwardTerminationTo(0);
    ForgetTerminationSignal();
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
  }
};

class EachTerminationSignal : public TerminationSignalsTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(EachTerminationSignal, IsNotedAndWakesTheWaitInsteadOfEndingTheProcess) {
  ASSERT_EQ(TerminationSignal(), 0);
  ASSERT_GE(TerminationWakeFd(), 0);
  EXPECT_FALSE(Readable(TerminationWakeFd()));
  ASSERT_EQ(raise(GetParam()), 0);
  EXPECT_EQ(TerminationSignal(), GetParam());
  EXPECT_TRUE(Readable(TerminationWakeFd()));
  EXPECT_TRUE(Readable(TerminationWakeFd())) << "stays readable: the door is on its way out";
}

INSTANTIATE_TEST_SUITE_P(TermAndHup, EachTerminationSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGHUP"; });

TEST_F(TerminationSignalsTest, TheFirstSignalIsTheOneThatCounts) {
  raise(SIGHUP);
  raise(SIGTERM);
  EXPECT_EQ(TerminationSignal(), SIGHUP);
}

TEST_F(TerminationSignalsTest, InstallingAgainKeepsTheSameWakeUp) {
  const int fd = TerminationWakeFd();
  InstallTerminationSignals();
  EXPECT_EQ(TerminationWakeFd(), fd);
  raise(SIGTERM);
  EXPECT_TRUE(Readable(fd));
}

// With the caller on the door's own stdin and stdout, SIGHUP is the caller's
// hang-up: noted for the line, and the line's wake-up signalled.  The
// self-pipe stays quiet, or every wait on it would return at once for good.
TEST_F(TerminationSignalsTest, ACallersHangUpWakesTheLineNotTheStop) {
  const int line_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(line_wake, 0);
  TakeHangUpAsCallers(line_wake);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_TRUE(CallerHangUpSignalled());
  EXPECT_EQ(TerminationSignal(), 0);
  EXPECT_FALSE(Readable(TerminationWakeFd()));
  EXPECT_TRUE(Readable(line_wake));
  ForgetTerminationSignal();
  EXPECT_FALSE(CallerHangUpSignalled());
  close(line_wake);
}

TEST_F(TerminationSignalsTest, ForgettingStartsAfresh) {
  raise(SIGTERM);
  ForgetTerminationSignal();
  EXPECT_EQ(TerminationSignal(), 0);
  EXPECT_FALSE(Readable(TerminationWakeFd()));
}

TEST_F(TerminationSignalsTest, TheSignalIsPassedOnToTheChildsGroup) {
  const pid_t child = StartSleeperGroup();
  ASSERT_GT(child, 0);
  ForwardTerminationTo(-child);
  raise(SIGTERM);
  EXPECT_EQ(EndingSignal(child), SIGTERM);
}

TEST_F(TerminationSignalsTest, ASignalBeforeTheChildWasNamedStillReachesIt) {
  const pid_t child = StartSleeperGroup();
  ASSERT_GT(child, 0);
  raise(SIGHUP);
  ForwardTerminationTo(-child);
  EXPECT_EQ(EndingSignal(child), SIGHUP);
}

TEST_F(TerminationSignalsTest, NoChildGetsItOnceTheDoorStoppedWaitingForIt) {
  const pid_t child = StartSleeperGroup();
  ASSERT_GT(child, 0);
  ForwardTerminationTo(-child);
  ForwardTerminationTo(0);
  raise(SIGTERM);
  kill(child, SIGKILL);
  EXPECT_EQ(EndingSignal(child), SIGKILL);
}

// The long timeout only matters when the wake-up is broken: then ctest's
// timeout, not an assertion on time, catches it.
TEST_F(TerminationSignalsTest, TheIdleWaitReturnsAtOnceWhenTheDoorWasAskedToStop) {
  std::unique_ptr<IdleWait> wait(NewLinuxIdleWait(nullptr, nullptr));
  raise(SIGTERM);
  wait->Wait(600000);
  EXPECT_EQ(TerminationSignal(), SIGTERM);
}

void Drop(const uint8_t*, size_t) {}

// A caller who reads nothing holds the door in a send; the signal lets it go
// (the rest is not sent).  Broken, the join never returns and ctest's
// timeout catches it.
TEST_F(TerminationSignalsTest, ASendToACallerWhoReadsNothingGivesUpOnTheSignal) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  HostConfig config;
  config.com[0] = pty.slave_path;
  std::unique_ptr<SerialLine> line(NewLinuxSerialLine(config));
  ASSERT_TRUE(line->Open(0, Drop));
  const std::vector<uint8_t> bytes(1 << 20, 'x');   // far more than the pty holds
  std::thread sender([&] { line->Write(bytes.data(), bytes.size(), -1); });
  // Wait until the line is full, so the sender is surely held in its wait.
  pollfd out{pty.slave, POLLOUT, 0};
  while (poll(&out, 1, 0) == 1) usleep(1000);
  raise(SIGTERM);
  sender.join();
  EXPECT_TRUE(line->Carrier()) << "the caller is still there; only the send gave up";
  line->Close();
}

// A batch file whose first program gets the door stopped (it sends the
// signal to its parent, the door, and sleeps on): the program ends with the
// signal passed on, and the next line never runs.
class BatchStopTest : public TerminationSignalsTest {
 protected:
  void SetUp() override {
    TerminationSignalsTest::SetUp();
    char pattern[] = "/tmp/lumo-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "bin");
    Script("stopper", "#!/bin/sh\nkill -TERM $PPID\nexec sleep 30\n");
    Script("marker", "#!/bin/sh\ntouch '" + (root_ / "marker.ran").string() + "'\n");
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    start_dir_ = cwd;
    DosInitDrives(HostConfig().drive);
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    (void)chdir(start_dir_.c_str());
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    TerminationSignalsTest::TearDown();
  }
  void Script(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "bin" / name) << text;
    chmod((root_ / "bin" / name).c_str(), 0755);
  }

  fs::path root_;
  std::string saved_path_;
  std::string start_dir_;
};

TEST_F(BatchStopTest, TheProgramGetsTheSignalAndTheRestOfTheBatchIsNotRun) {
  std::ofstream(root_ / "STOP.BAT") << "STOPPER\r\nMARKER\r\n";
  std::unique_ptr<CommandInterpreter> interp(
      NewLinuxCommandInterpreter(HostConfig(), nullptr, nullptr, nullptr));
  interp->RunBatch("C:" + root_.string() + "/STOP.BAT");
  EXPECT_EQ(TerminationSignal(), SIGTERM);
  EXPECT_FALSE(fs::exists(root_ / "marker.ran"));
}

TEST_F(BatchStopTest, WithoutASignalBothLinesRun) {
  Script("stopper", "#!/bin/sh\ntrue\n");
  std::ofstream(root_ / "STOP.BAT") << "STOPPER\r\nMARKER\r\n";
  std::unique_ptr<CommandInterpreter> interp(
      NewLinuxCommandInterpreter(HostConfig(), nullptr, nullptr, nullptr));
  interp->RunBatch("C:" + root_.string() + "/STOP.BAT");
  EXPECT_EQ(TerminationSignal(), 0);
  EXPECT_TRUE(fs::exists(root_ / "marker.ran"));
}

}  // namespace

// The door's command interpreter with real child programs: how a batch
// file's programs are started (pty, environment, the caller's line, signals)
// and the sysop's shell, against a scratch BBS tree.  The programs are small
// shell scripts made here; each one writes what it was given (its words, its
// directory, LUMODISK_HOST) to a log.  The batch semantics themselves are
// tested over a recording launcher (shell/batch_interpreter_test.cpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/linux/child_process.h"
#include "platform/linux/child_runs.h"
#include "platform/linux/factories.h"
#include "tests/fakes/dos_error_print.h"
#include "tests/fakes/stub_serial_line.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

namespace fs = std::filesystem;

// Global because the output callback is a plain function with no place for a context. It outlives
// a test, so SetUp clears it.
std::string g_output;   // what reached the local window
void CaptureOutput(const char* bytes, size_t count) { g_output.append(bytes, count); }

// A log of what the services were asked, in order, each entry with whether
// the stub program had already run at that moment.
struct EventLog {
  // Filled by the serial line and the display together, so one list shows their calls in order
  // relative to each other.
  std::vector<std::string> events;
  std::string marker;   // file the stub writes
  // The marker is looked up at the moment of the call. The suffix says whether any stub has logged
  // yet, not whether one is still running: with two programs in a batch, "after-child" is true
  // from the first one on.
  void Note(const std::string& what) {
    events.push_back(what + (fs::exists(marker) ? " after-child" : " before-child"));
  }
};

// Logs the two receive calls and leaves the rest to the stub. The log is borrowed and must outlive
// the line.
class EventSerialLine final : public StubSerialLine {
 public:
  explicit EventSerialLine(EventLog* log) : log_(log) {}
  void PauseReceive() override { log_->Note("pause"); }
  void ResumeReceive() override { log_->Note("resume"); }

 private:
  EventLog* log_;
};

// Shares its log with EventSerialLine, so a test can check how the display's calls nest around the
// line's.
class EventDisplay final : public Display {
 public:
  explicit EventDisplay(EventLog* log) : log_(log) {}
  void ScreenChanged() override {}
  void Flush() override {}
  void Bell() override {}
  void Suspend() override { log_->Note("suspend"); }
  void Resume() override { log_->Note("resume-display"); }

 private:
  EventLog* log_;
};

// The temporary stream closes the file at the end of its statement, before the chmod and before
// anyone executes it; Linux refuses to execute a file still open for writing. The explicit chmod
// sets the mode whatever the umask is, and on a file that already existed.
void WriteFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// A file that cannot be opened reads as empty text. LogLines and ZombieChildren count on that for
// a log not yet written and for a process that has just gone.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A stub that logs its words, directory, LUMODISK_HOST and whether its
// input is a terminal of 23 rows and 80 columns, then prints a line.
std::string RecorderScript(const std::string& tag) {
  // The whole block is appended with one redirection, so later runs add to the log.
  // ${LUMODISK_HOST-unset}, without a colon, prints "unset" for a missing variable but nothing for
  // an empty one. The greeting goes to standard output, outside the log.
  return "#!/bin/sh\n"
         "{\n"
         "  printf 'run=" + tag + "\\n'\n"
         "  printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
         "  printf 'host=%s\\n' \"${LUMODISK_HOST-unset}\"\n"
         "  if [ -t 0 ]; then printf 'size=%s\\n' \"$(stty size)\"; fi\n"
         "  for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done\n"
         "} >> \"$RECORD_LOG\"\n"
         "echo \"hello from " + tag + "\"\n";
}

// Children of this process that have ended and not been reaped.
int ZombieChildren() {
  int zombies = 0;
  const std::string self = std::to_string(getpid());
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string stat = ReadFile(entry.path() / "stat");
    // The name in parentheses may itself hold blanks or parentheses, so fields are counted from
    // the last ')'. From "42 (a) b) Z 7 ..." the rest is " Z 7 ...": state Z, parent 7. Entries of
    // /proc that are no process give empty text and are skipped.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state, ppid;
    fields >> state >> ppid;
    if (ppid == self && state == "Z") ++zombies;
  }
  return zombies;
}

// Each test gets a scratch tree whose "bbs" folder is drive D: and whose "bin" folder leads the
// PATH. Stubs report through the file named in RECORD_LOG, which LogLines reads back. The PATH,
// the working directory and the DOS drive table belong to the whole process, so SetUp changes them
// and TearDown puts them back.
class CommandInterpreterTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    start_dir_ = cwd;
    char pattern[] = "/tmp/lumo-interp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The stubs log `pwd -P`, which has symbolic links resolved; the root must be resolved too or
    // the directory comparisons would fail where /tmp is a link.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "bbs" / "WORK");
    fs::create_directories(root_ / "bbs" / "TAPE");
    log_ = root_ / "record.log";
    WriteFile(root_ / "bin" / "record", RecorderScript("path"), 0755);

    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    // The scratch folder comes first so that its stubs win; the system folders stay for the tools
    // the stubs call, such as stty and grep.
    setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("RECORD_LOG", log_.c_str(), 1);

    // Index 'D' - 'A' is 3, the number DosSelectDrive and DosCurrentDrive use for D: below.
    host_.drive['D' - 'A'] = (root_ / "bbs").string();
    host_.path = (root_ / "bbs" / "HOST.CNF").string();
    DosInitDrives(host_.drive);
    ASSERT_TRUE(DosSelectDrive(3));
    // RunBatchLines writes its file into WORK and runs it by bare name, so WORK has to be the
    // current directory first.
    ASSERT_EQ(DosTryChDir("D:\\WORK"), DosError::kNone);
    g_output.clear();
    // The log does not exist until a stub first runs, which makes it the marker for EventLog.
    events_.marker = log_.string();
  }

  // Leaves the scratch tree before deleting it. The error_code form of remove_all keeps a failed
  // cleanup from throwing.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("RECORD_LOG");
    (void)chdir(start_dir_.c_str());
    DosInitDrives(HostConfig().drive);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    FakePlatformTest::TearDown();
  }

  // Runs a batch file of these lines (CR LF), written to WORK\RESTORE.BAT.
  BatchOutcome RunBatchLines(const std::string& lines, SerialLine* line = nullptr,
                             Display* screen = nullptr) {
    // Stored in capitals and asked for in small letters below, so each batch test also relies on
    // names being matched without regard to case.
    WriteFile(root_ / "bbs" / "WORK" / "RESTORE.BAT", lines);
    // The factory hands over ownership, hence the delete. host_ is read here, so a test changes it
    // before calling; a null line or screen means the fixture's own fake.
    CommandInterpreter* interp =
        NewLinuxCommandInterpreter(host_, line != nullptr ? line : &serial,
                                   screen != nullptr ? screen : &display, CaptureOutput);
    const BatchOutcome outcome = interp->RunBatch("restore.bat");
    delete interp;
    return outcome;
  }

  // Returns what follows the prefix, in log order: "arg=" turns "arg=[x]" into "[x]". With no log
  // the list is empty, which is how a test sees that nothing ran.
  std::vector<std::string> LogLines(const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(ReadFile(log_));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
  }

  fs::path root_;
  fs::path log_;
  HostConfig host_;
  EventLog events_;
  std::string start_dir_;
  std::string saved_path_;
};

// CD \TAPE comes after D: and so applies to that drive; the program starts in the matching host
// folder. Its arguments keep their DOS spelling, and the drive and directory the batch chose
// remain in force after it.
TEST_F(CommandInterpreterTest, RestoreBatchChangesDriveAndDirectoryAndRunsTheProgram) {
  RunBatchLines(
      "C:\r\nCD \\\r\nD:\r\nCD \\TAPE\r\nRECORD RESTORE /w 1 /f D:\\WORK\\RESTORE.RPF\r\n");

  EXPECT_EQ(LogLines("run="), std::vector<std::string>{"path"});
  EXPECT_EQ(LogLines("cwd="), std::vector<std::string>{(root_ / "bbs" / "TAPE").string()});
  EXPECT_EQ(LogLines("arg="), (std::vector<std::string>{"[RESTORE]", "[/w]", "[1]", "[/f]",
                                                         "[D:\\WORK\\RESTORE.RPF]"}));
  EXPECT_EQ(LogLines("host="), std::vector<std::string>{host_.path});
  EXPECT_EQ(DosCurrentDrive(), 3);
  std::string dir;
  ASSERT_TRUE(DosCurrentDir(3, &dir));
  EXPECT_EQ(dir, "TAPE");
}

// Only blanks and double quotes shape the words: "c | d" stays one, while $(touch PWNED) falls
// into two. Had a shell seen the line, PWNED, PWNED2 or the redirection target f would exist in
// WORK.
TEST_F(CommandInterpreterTest, ShellCharactersArriveAsPlainWords) {
  RunBatchLines("RECORD a;b \"c | d\" e>f $(touch PWNED) `touch PWNED2` & y ; rm -rf x\r\n");

  EXPECT_EQ(LogLines("arg="),
            (std::vector<std::string>{"[a;b]", "[c | d]", "[e>f]", "[$(touch]", "[PWNED)]",
                                      "[`touch]", "[PWNED2`]", "[&]", "[y]", "[;]", "[rm]",
                                      "[-rf]", "[x]"}));
  EXPECT_FALSE(fs::exists(root_ / "bbs" / "WORK" / "PWNED"));
  EXPECT_FALSE(fs::exists(root_ / "bbs" / "WORK" / "PWNED2"));
  EXPECT_FALSE(fs::exists(root_ / "bbs" / "WORK" / "f"));
}

TEST_F(CommandInterpreterTest, ChildOutputReachesTheLocalWindowFromAnEightyByTwentyThreePty) {
  RunBatchLines("RECORD\r\n");
  // The stub's echo writes a bare LF; the CR before it is added by the terminal's output
  // processing, so finding it shows the output came through a pty.
  EXPECT_NE(g_output.find("hello from path\r\n"), std::string::npos) << g_output;
  EXPECT_EQ(LogLines("size="), std::vector<std::string>{"23 80"});
  EXPECT_TRUE(serial.sent.empty());
  EXPECT_GT(display.flushes, 0);
}

TEST_F(CommandInterpreterTest, ProgramThatCannotBeExecutedIsReportedNeverHandedToAShell) {
  // Executable text without a #! line: a shell would run it, execve does not.
  WriteFile(root_ / "bin" / "plain", "touch SHELLRAN\n", 0755);
  // The second program shows that the batch goes on after one that cannot start.
  RunBatchLines("PLAIN\r\nRECORD after\r\n");
  EXPECT_NE(g_output.find("Cannot run " + (root_ / "bin" / "plain").string()), std::string::npos)
      << g_output;
  EXPECT_FALSE(fs::exists(root_ / "bbs" / "WORK" / "SHELLRAN"));
  EXPECT_EQ(LogLines("arg="), std::vector<std::string>{"[after]"});
}

// Programs are looked for along the door's PATH as it is at the moment.
TEST_F(CommandInterpreterTest, ARefusedFolderOnThePathIsReported) {
  fs::create_directories(root_ / "bbs" / "RESTORE");
  CommandInterpreter* interp =
      NewLinuxCommandInterpreter(host_, &serial, &display, CaptureOutput);
  // The same interpreter answers true while the folder is off the PATH and false once it is on it,
  // so the PATH must be read at each call. The DOS name is matched against the host path.
  EXPECT_TRUE(interp->RefuseProgramsFrom("D:\\RESTORE"));
  setenv("PATH", ((root_ / "bin").string() + ":" + (root_ / "bbs" / "RESTORE").string()).c_str(), 1);
  EXPECT_FALSE(interp->RefuseProgramsFrom("D:\\RESTORE"));
  delete interp;
}

TEST_F(CommandInterpreterTest, ReceiveThreadPausesForTheWholeBatch) {
  EventSerialLine line(&events_);
  RunBatchLines("RECORD\r\nRECORD\r\n", &line);
  // Two programs but a single pair of events: the line is not resumed between them.
  EXPECT_EQ(events_.events, (std::vector<std::string>{"pause before-child", "resume after-child"}));
}

TEST_F(CommandInterpreterTest, ClosedLineIsNeitherPausedNorResumed) {
  EventSerialLine line(&events_);
  line.open = false;
  RunBatchLines("RECORD\r\n", &line);
  EXPECT_TRUE(events_.events.empty());
  // The batch still runs its program; just the pause and resume are left out.
  EXPECT_EQ(LogLines("run=").size(), 1u);
}

// A caller's line the door did not open itself (a socket, its own stdin and
// stdout) and one it did (a device).
class HandedLine final : public StubSerialLine {
 public:
  std::string DevicePath() const override { return device; }
  bool IsSerialPort() const override { return !device.empty(); }
  int InputFd() const override { return in; }
  int OutputFd() const override { return out; }
  bool Telnet() const override { return telnet; }
  std::string device;
  // -1 stands for no descriptor, as for a line known by its device path.
  int in = -1, out = -1;
  bool telnet = false;
};

// The count includes the descriptor the directory iterator itself holds, so it is good only for
// comparing with another call.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The batch's programs reach the caller through the line the door has: its
// descriptors under numbers of 3 and up (0 to 2 are the child's pty), named
// in LUMODISK_LINE, and closed again after the batch.
TEST_F(CommandInterpreterTest, TheBatchsProgramsGetTheCallersLine) {
  // The script takes the output descriptor from the text: "fd:5,6" loses "fd:" to become "5,6",
  // then everything up to the comma, leaving 6 to write to. A device path does not match fd:* and
  // nothing is written.
  WriteFile(root_ / "bin" / "talk",
            "#!/bin/sh\n"
            "printf 'line=%s telnet=%s\\n' \"$LUMODISK_LINE\" \"$LUMODISK_TELNET\" >> \"$RECORD_LOG\"\n"
            "fds=${LUMODISK_LINE#fd:}\n"
            "case \"$LUMODISK_LINE\" in fd:*) printf 'to the caller' >&\"${fds#*,}\" ;; esac\n",
            0755);
  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting these ends by accident; what it can write to
  // must have been passed on deliberately.
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  HandedLine line;
  line.in = in[0];
  line.out = out[1];
  line.telnet = true;
  const int before = OpenDescriptors();
  RunBatchLines("TALK\r\n", &line);
  EXPECT_EQ(OpenDescriptors(), before);
  // With the last write end closed, the read below returns 0 if the program wrote nothing, instead
  // of blocking. 13 is the length of "to the caller".
  close(out[1]);
  char got[64] = {};
  EXPECT_EQ(read(out[0], got, sizeof got - 1), 13);
  EXPECT_STREQ(got, "to the caller");
  const std::vector<std::string> said = LogLines("line=");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(std::regex_match(said[0], std::regex(R"(fd:([3-9]|[1-9]\d+),([3-9]|[1-9]\d+) telnet=yes)")))
      << said[0];

  // A device the program opens again; no telnet on it.
  HandedLine device;
  device.device = "/dev/ttyS1";
  RunBatchLines("TALK\r\n", &device);
  EXPECT_EQ(LogLines("line=").back(), "/dev/ttyS1 telnet=");
  for (int fd : {in[0], in[1], out[0]}) close(fd);
}

// The recorder would log "unset" for a missing variable, so the empty value shows LUMODISK_HOST is
// set even without a configuration.
TEST_F(CommandInterpreterTest, NoHostConfigGivesAnEmptyLumodiskHost) {
  host_.path.clear();
  RunBatchLines("RECORD\r\n");
  EXPECT_EQ(LogLines("host="), std::vector<std::string>{""});
}

TEST_F(CommandInterpreterTest, ChildrenAreReapedAndStartWithDefaultSignals) {
  WriteFile(root_ / "bin" / "sigs",
            "#!/bin/sh\ngrep SigIgn /proc/$$/status >> \"$RECORD_LOG\"\n", 0755);
  // An ignored signal stays ignored across execve, so ignoring both here would show up in the
  // program unless the launch resets them.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // Compared before and after rather than with zero, so zombies that were there already do not
  // count against this test.
  const int zombies_before = ZombieChildren();
  RunBatchLines("SIGS\r\nRECORD\r\n");
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);

  EXPECT_EQ(ZombieChildren(), zombies_before);

  const std::vector<std::string> ignored = LogLines("SigIgn:");
  ASSERT_EQ(ignored.size(), 1u);
  // The mask is hexadecimal with signal n at bit n - 1: SIGINT (2) is 0x2 and SIGQUIT (3) is 0x4.
  // stoull skips the tab left after the prefix.
  const unsigned long long mask = std::stoull(ignored[0], nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGINT - 1)), 0u);
  EXPECT_EQ(mask & (1ull << (SIGQUIT - 1)), 0u);
}

TEST_F(CommandInterpreterTest, ShellRunsWithTheTerminalHandedBackAndTheLinePaused) {
  WriteFile(root_ / "bin" / "myshell", RecorderScript("shell"), 0755);
  host_.shell = (root_ / "bin" / "myshell").string();
  ASSERT_EQ(DosTryChDir("\\TAPE"), DosError::kNone);
  EventSerialLine line(&events_);
  EventDisplay screen(&events_);
  CommandInterpreter* interp =
      NewLinuxCommandInterpreter(host_, &line, &screen, CaptureOutput);
  interp->RunShell();
  delete interp;

  // The calls nest: the display is suspended before the line is paused, and resumed after it, so
  // the screen is free for the shell throughout.
  EXPECT_EQ(events_.events,
            (std::vector<std::string>{"suspend before-child", "pause before-child",
                                      "resume after-child", "resume-display after-child"}));
  EXPECT_EQ(LogLines("run="), std::vector<std::string>{"shell"});
  EXPECT_EQ(LogLines("cwd="), std::vector<std::string>{(root_ / "bbs" / "TAPE").string()});
  EXPECT_EQ(LogLines("host="), std::vector<std::string>{host_.path});
  EXPECT_TRUE(LogLines("arg=").empty());
}

TEST_F(CommandInterpreterTest, ShellThatCannotStartReturnsWithEverythingGivenBack) {
  host_.shell = (root_ / "bin" / "no-such-shell").string();
  EventSerialLine line(&events_);
  EventDisplay screen(&events_);
  // No terminal on standard input: the message does not wait for Enter.
  const int saved_stdin = dup(STDIN_FILENO);
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, STDIN_FILENO);
  const int saved_stderr = dup(STDERR_FILENO);
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  // The message is expected on standard error, since the display is suspended at that point; the
  // pipe catches it.
  dup2(err_pipe[1], STDERR_FILENO);

  CommandInterpreter* interp =
      NewLinuxCommandInterpreter(host_, &line, &screen, CaptureOutput);
  interp->RunShell();
  delete interp;

  dup2(saved_stderr, STDERR_FILENO);
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stderr);
  close(saved_stdin);
  close(null_fd);
  // Standard error was restored above, so this closes the last write end and the read ends even if
  // no message came.
  close(err_pipe[1]);
  char buffer[512] = {};
  const ssize_t got = read(err_pipe[0], buffer, sizeof buffer - 1);
  close(err_pipe[0]);

  ASSERT_GT(got, 0);
  EXPECT_NE(std::string(buffer).find("Cannot start the shell " + host_.shell), std::string::npos);
  // No stub ran, so every entry says before-child; the pause and the suspend are still each
  // undone, in reverse order.
  EXPECT_EQ(events_.events,
            (std::vector<std::string>{"suspend before-child", "pause before-child",
                                      "resume before-child", "resume-display before-child"}));
}

// The pty pump itself: keys from the input descriptor reach the child.
TEST_F(CommandInterpreterTest, InputDescriptorFeedsTheChild) {
  WriteFile(root_ / "bin" / "reader",
            "#!/bin/sh\nread line\nprintf 'got=%s\\n' \"$line\" >> \"$RECORD_LOG\"\n", 0755);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  // Written before the child exists; the pipe holds it until the pump reads. The terminal's input
  // processing turns the CR into the newline that ends the script's read, so the log shows "typed"
  // without it.
  ASSERT_EQ(write(keys[1], "typed\r", 6), 6);
  PtyChildIo io;
  io.output = CaptureOutput;
  io.input_fd = keys[0];
  const std::string program = (root_ / "bin" / "reader").string();
  EXPECT_EQ(RunChildOnPty(program, {program}, ChildEnvironment({}), io).status, 0);
  close(keys[0]);
  close(keys[1]);
  EXPECT_EQ(LogLines("got="), std::vector<std::string>{"typed"});
}

TEST_F(CommandInterpreterTest, ExitStatusOfThePtyChildIsKept) {
  const std::string three = (root_ / "bin" / "three").string();
  WriteFile(three, "#!/bin/sh\nexit 3\n", 0755);
  const std::string none = (root_ / "bin" / "none").string();
  // Left at its defaults: no output callback, input or line is needed to get a status.
  PtyChildIo io;
  EXPECT_EQ(RunChildOnPty(three, {three}, ChildEnvironment({}), io).status, 3);
  // A program that is not there is told apart from one that ran and failed: Started() is false and
  // the error says why, so the status need not be consulted.
  const ChildResult missing = RunChildOnPty(none, {none}, ChildEnvironment({}), io);
  EXPECT_FALSE(missing.Started());
  EXPECT_TRUE(missing.error.NotFound());
}

}  // namespace

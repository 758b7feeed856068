#include "tools/dsz.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/case_name.h"

#include "tests/tools/tool_fixture.h"

namespace {

struct ArgsCase {
  const char* label;  // the case's name in the test list
  std::vector<std::string> args;
  const char* error_holds;  // nullptr: accepted
};

class DszArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(DszArgsTest, ChecksWhatDownloadBatSays) {
  std::vector<std::string> args = {"dsz"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  DszArgs parsed;
  std::string error;
  bool ok = ParseDszArgs(static_cast<int>(argv.size()), argv.data(), &parsed, &error);
  if (!GetParam().error_holds) {
    EXPECT_TRUE(ok) << error;
    EXPECT_FALSE(parsed.files.empty());
  } else {
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(GetParam().error_holds), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DszArgsTest,
    ::testing::Values(
        ArgsCase{"OneFile", {"port", "1", "speed", "38400", "sz", "C:\\R\\FILE.ZIP"}, nullptr},
        ArgsCase{"UpperCaseWordsAndTwoFiles",
                 {"PORT", "2", "Speed", "2400", "SZ", "C:\\R\\A.ZIP", "C:\\R\\B.ZIP"},
                 nullptr},
        // DOOR.SYS named a port the door does not know: "port  speed ...".
        ArgsCase{
            "NoPortNumber", {"port", "speed", "2400", "sz", "C:\\R\\FILE.ZIP"}, "no port number"},
        ArgsCase{"PortThree",
                 {"port", "3", "speed", "2400", "sz", "C:\\R\\FILE.ZIP"},
                 "port 3 is not COM1 or COM2"},
        ArgsCase{
            "PortZero", {"port", "0", "speed", "2400", "sz", "F"}, "port 0 is not COM1 or COM2"},
        ArgsCase{"SpeedNotANumber", {"port", "1", "speed", "fast", "sz", "F"}, "no line speed"},
        ArgsCase{"NoSpeed", {"port", "1", "sz", "F"}, "no line speed"},
        ArgsCase{"NoFile", {"port", "1", "speed", "2400", "sz"}, "no file to send"},
        ArgsCase{"ReceiveNotUnderstood",
                 {"port", "1", "speed", "2400", "rz", "F"},
                 "\"rz\" is not understood"},
        ArgsCase{"NoArguments", {}, "no port number"}),
    ByLabel());

TEST(DszSpeed, KnowsTheLineSpeeds) {
  EXPECT_EQ(LineSpeedCode(38400), static_cast<unsigned>(B38400));
  EXPECT_EQ(LineSpeedCode(300), static_cast<unsigned>(B300));
  EXPECT_EQ(LineSpeedCode(14400), 0u);
}

class DszTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_EQ(openpty(&master_, &slave_, slave_name_, nullptr, nullptr), 0);
    MakeDir("caller");
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
    ScratchDirTest::TearDown();
  }

  int Main(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    FILE* err = std::tmpfile();
    setenv("LUMODISK_HOST", Path("HOST.CNF").c_str(), 1);
    int status = DszMain(static_cast<int>(argv.size()), argv.data(), err);
    unsetenv("LUMODISK_HOST");
    said_ = Contents(err);
    std::fclose(err);
    return status;
  }

  // The caller's side: rz on the pty's other end, receiving into "caller".
  ChildProcess StartRz() {
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildSpec spec;
    spec.program = FindProgram("rz");
    spec.argv = {"rz"};
    spec.env = ChildEnvironment({});
    spec.in = master_;
    spec.out = master_;
    spec.err = quiet;
    spec.directory = Path("caller");
    ChildProcess rz(spec);
    EXPECT_TRUE(rz.Started()) << rz.error().Text();
    close(quiet);
    return rz;
  }

  // rz must end on its own soon after the last byte; one that waits is the
  // lost end of the session.
  void ExpectRzEnds(ChildProcess& rz) {
    const bool ended = rz.WaitFor(20000);
    if (!ended) rz.Stop();
    ASSERT_TRUE(ended) << "rz still waits: the end of the Zmodem session was lost";
    EXPECT_EQ(rz.Status(), 0);
  }

  int master_ = -1;
  int slave_ = -1;
  char slave_name_[128] = {};
  std::string said_;
};

std::string Payload(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  return bytes;
}

// The door holds its end of the line (slave_) all through, as on the BBS.
TEST_F(DszTest, SendsAFileThatRzReceivesByteForByteEveryTime) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string name = "FILE" + std::to_string(run) + ".ZIP";
    std::string bytes = Payload(200 * 1024 + static_cast<size_t>(run) * 777, 99u + run);
    WriteFile("restore/" + name, bytes);
    ChildProcess rz = StartRz();
    std::string error;
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int status = SendWithSz(slave_name_, 38400, {Path("restore/" + name)}, &error, quiet);
    close(quiet);
    EXPECT_EQ(status, 0) << error;
    ExpectRzEnds(rz);
    EXPECT_EQ(ReadFile(Path("caller/" + name)), bytes);
  }
}

// The sysop's window: what sz says about the transfer and the relay's count
// of bytes sent, not sz's report after every block.
TEST_F(DszTest, TheProgressShowsTheCountAndWhatSzSays) {
  std::string bytes = Payload(300 * 1024, 5);
  WriteFile("restore/TWO.ZIP", bytes);
  ChildProcess rz = StartRz();
  std::string error;
  FILE* report = std::tmpfile();
  ASSERT_NE(report, nullptr);
  int status = SendWithSz(slave_name_, 38400, {Path("restore/TWO.ZIP")}, &error, fileno(report));
  const std::string shown = Contents(report);
  std::fclose(report);
  EXPECT_EQ(status, 0) << error;
  ExpectRzEnds(rz);
  EXPECT_NE(shown.find("Sending: TWO.ZIP"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Transfer complete"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Bytes Sent:"), std::string::npos) << "sz reported every block";
  const std::string count = "Sent to the caller: ";
  const size_t last = shown.rfind(count);
  ASSERT_NE(last, std::string::npos) << shown;
  EXPECT_GE(std::stoll(shown.substr(last + count.size())), static_cast<long long>(bytes.size()));
}

TEST_F(DszTest, TheProgramSendsOverTheDeviceOfItsPort) {
  WriteFile("HOST.CNF", std::string("COM2 = ") + slave_name_ + "\r\n");
  std::string bytes = Payload(64 * 1024, 7);
  WriteFile("restore/one.zip", bytes);
  ChildProcess rz = StartRz();
  // As DOWNLOAD.BAT names it: RestoreDir + "\" + the name, a DOS path.
  EXPECT_EQ(Main({"dsz", "port", "2", "speed", "19200", "sz", DosPath("restore/one.zip")}), 0)
      << said_;
  ExpectRzEnds(rz);
  EXPECT_EQ(ReadFile(Path("caller/one.zip")), bytes);
}

TEST_F(DszTest, AMissingFileOrSzIsSaidSo) {
  WriteFile("HOST.CNF", std::string("COM1 = ") + slave_name_ + "\r\n");
  EXPECT_EQ(Main({"dsz", "port", "1", "speed", "38400", "sz", Path("restore/NONE.ZIP")}),
            kDszFailed);
  EXPECT_NE(said_.find("NONE.ZIP: no such file"), std::string::npos) << said_;
  EXPECT_EQ(Main({"dsz", "port", "3", "speed", "38400", "sz", Path("HOST.CNF")}), kDszFailed);
  EXPECT_NE(said_.find("port 3 is not COM1 or COM2"), std::string::npos) << said_;

  WriteFile("restore/ONE.ZIP", "one");
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", Path("caller").c_str(), 1);
  int status = Main({"dsz", "port", "1", "speed", "38400", "sz", Path("restore/ONE.ZIP")});
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(status, kDszFailed);
  EXPECT_NE(said_.find("sz is not installed"), std::string::npos) << said_;
}

// The caller hangs up while sz waits for an answer: dsz ends sz and says so
// instead of holding the node.  The caller hangs up once it has heard sz's
// first frame (the hex header that opens a send: ZPAD ZDLE 'B'), so sz is
// surely running and waiting.
TEST_F(DszTest, ACallerWhoHangsUpEndsTheSend) {
  WriteFile("restore/ONE.ZIP", Payload(4096, 3));
  bool heard_sz = false;
  std::thread hang_up([this, &heard_sz] {
    std::string heard;
    pollfd in{master_, POLLIN, 0};
    while (!heard_sz && poll(&in, 1, 10000) == 1) {
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      heard.append(buf, static_cast<size_t>(n));
      heard_sz = heard.find("*\x18" "B") != std::string::npos;
    }
    close(master_);
    master_ = -1;
  });
  std::string error;
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = SendWithSz(slave_name_, 38400, {Path("restore/ONE.ZIP")}, &error, quiet);
  close(quiet);
  hang_up.join();
  EXPECT_TRUE(heard_sz) << "sz's first frame never reached the caller";
  EXPECT_NE(status, 0);
  EXPECT_NE(error.find("the line"), std::string::npos) << error;
}

TEST_F(DszTest, ALineThatCannotBeOpenedIsSaidSo) {
  WriteFile("restore/ONE.ZIP", "one");
  std::string error;
  EXPECT_EQ(SendWithSz(Path("no-such-tty"), 38400, {Path("restore/ONE.ZIP")}, &error), kDszFailed);
  EXPECT_NE(error.find("cannot open the line"), std::string::npos) << error;
  EXPECT_EQ(SendWithSz(Path("restore/ONE.ZIP"), 38400, {Path("restore/ONE.ZIP")}, &error),
            kDszFailed);
  EXPECT_NE(error.find("is not a serial line"), std::string::npos) << error;
}

// LUMODISK_LINE as the door writes it: its descriptors or a device.
TEST(DszLineFrom, TakesDescriptorsOrADevice) {
  int pair[2];
  ASSERT_EQ(pipe(pair), 0);
  const std::string in = std::to_string(pair[0]), out = std::to_string(pair[1]);
  struct Case {
    std::string value;
    bool ok;
    std::string device;
    int in, out;
  };
  const std::vector<Case> cases = {
      {"", true, "/dev/ttyS0", -1, -1},   // not handed on: COM1's device
      {"/dev/pts/7", true, "/dev/pts/7", -1, -1},
      {"fd:" + in + "," + out, true, "", pair[0], pair[1]},
      {"fd:" + in, true, "", pair[0], pair[0]},
      {"fd:999", false, "", -1, -1},   // not open
      {"fd:" + in + ",999", false, "", -1, -1},
      {"fd:", false, "", -1, -1},
      {"fd:x", false, "", -1, -1},
      {"fd:-1", false, "", -1, -1},
      {"fd:" + in + ",", false, "", -1, -1},
  };
  for (const Case& c : cases) {
    DszLine line;
    std::string error;
    EXPECT_EQ(DszLineFrom(c.value, "/dev/ttyS0", &line, &error), c.ok) << c.value;
    EXPECT_EQ(line.device, c.device) << c.value;
    EXPECT_EQ(line.in, c.in) << c.value;
    EXPECT_EQ(line.out, c.out) << c.value;
    if (!c.ok) {
      EXPECT_EQ(error, "LUMODISK_LINE=" + c.value + " names no open line");
    }
  }
  close(pair[0]);
  close(pair[1]);
}

// The caller's side on descriptors: rz reading `in` and writing `out`.
ChildProcess StartRzOn(int in, int out, const std::string& directory) {
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ChildSpec spec;
  spec.program = FindProgram("rz");
  spec.argv = {"rz"};
  spec.env = ChildEnvironment({});
  spec.in = in;
  spec.out = out;
  spec.err = quiet;
  spec.directory = directory;
  ChildProcess rz(spec);
  EXPECT_TRUE(rz.Started()) << rz.error().Text();
  close(quiet);
  return rz;
}

void ExpectEnds(ChildProcess& rz) {
  const bool ended = rz.WaitFor(20000);
  if (!ended) rz.Stop();
  ASSERT_TRUE(ended) << "rz still waits: the end of the Zmodem session was lost";
  EXPECT_EQ(rz.Status(), 0);
}

int SendQuietly(const DszLine& line, const std::string& file, std::string* error) {
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int status = SendOverLine(line, 0, {file}, error, quiet);
  close(quiet);
  return status;
}

// A socket the BBS handed the door, in blocking mode: the file arrives
// whole, and the socket is left blocking and open, as the door had it.
TEST_F(DszTest, SendsOverASocketAndLeavesItAsItWas) {
  const std::string bytes = Payload(150 * 1024, 5);
  WriteFile("restore/SOCK.ZIP", bytes);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int flags = fcntl(pair[0], F_GETFL);
  ChildProcess rz = StartRzOn(pair[1], pair[1], Path("caller"));
  DszLine line;
  line.in = line.out = pair[0];
  std::string error;
  EXPECT_EQ(SendQuietly(line, Path("restore/SOCK.ZIP"), &error), 0) << error;
  ExpectEnds(rz);
  EXPECT_EQ(ReadFile(Path("caller/SOCK.ZIP")), bytes);
  EXPECT_EQ(fcntl(pair[0], F_GETFL), flags);
  close(pair[0]);
  close(pair[1]);
}

// Stdin and stdout of a door started on two pipes: one to read, one to write.
TEST_F(DszTest, SendsOverAPairOfPipes) {
  const std::string bytes = Payload(90 * 1024, 6);
  WriteFile("restore/PIPE.ZIP", bytes);
  int to_caller[2], from_caller[2];
  ASSERT_EQ(pipe2(to_caller, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_caller, O_CLOEXEC), 0);
  // The caller's ends stay open here too, as the BBS keeps them: rz's end
  // after the session must not read as the caller hanging up.
  ChildProcess rz = StartRzOn(to_caller[0], from_caller[1], Path("caller"));
  DszLine line;
  line.in = from_caller[0];
  line.out = to_caller[1];
  std::string error;
  EXPECT_EQ(SendQuietly(line, Path("restore/PIPE.ZIP"), &error), 0) << error;
  ExpectEnds(rz);
  for (int fd : {to_caller[0], to_caller[1], from_caller[0], from_caller[1]}) close(fd);
  EXPECT_EQ(ReadFile(Path("caller/PIPE.ZIP")), bytes);
}

// A host between door and caller that writes every LF as CR LF: with every
// control byte escaped the file arrives whole; without, it does not.  sz and
// rz may go on retrying the broken blocks for as long as the line lasts, so
// the host hangs up on the unescaped send after two seconds.
//
// What is checked is what dsz answers for: sz ends well, every byte it wrote
// reached the caller's side up to its closing "OO", and the file is whole.
// Not that rz ends by itself: with escaping, sz first sends ZSINIT, and
// when rz's second ZRINIT (its answer to ZRQINIT) comes before the ZACK, sz
// sends ZSINIT again; the headers answered twice from then on reach rz's
// closing handshake, which throws away the "OO" that is already there and
// waits 10 s per try for another (seen in about one run in forty under
// load).  That is lrzsz's own race, with or without dsz in between.
TEST_F(DszTest, EscapingGetsAFileThroughAHostThatRewritesLf) {
  // As dsz itself does: the caller's rz stopped mid-send must not end us.
  const auto saved = signal(SIGPIPE, SIG_IGN);
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escaped" : "not escaped");
    std::string bytes = Payload(20 * 1024, 8);
    bytes.replace(100, 4, "\n\n\n\n");   // LFs in the data, whatever the payload holds
    const std::string name = escape ? "ESC.ZIP" : "RAW.ZIP";
    WriteFile("restore/" + name, bytes);
    int door[2], caller[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, door), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
    // The host: the door's bytes to the caller with LF as CR LF, the
    // caller's back untouched.  It hangs up on both when either side
    // closes, when the line has been quiet for 30 s, or at its time limit.
    const auto hang_up_at =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(escape ? 60000 : 2000);
    std::string from_door;   // as the door wrote it, before the rewriting
    std::thread host([&] {
      pollfd fds[2] = {{door[1], POLLIN, 0}, {caller[0], POLLIN, 0}};
      char buf[8192];
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            hang_up_at - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 30000))) <= 0) break;
        if (fds[0].revents) {
          const ssize_t n = read(door[1], buf, sizeof buf);
          if (n <= 0) break;
          from_door.append(buf, static_cast<size_t>(n));
          std::string out;
          for (ssize_t i = 0; i < n; ++i) out += buf[i] == '\n' ? std::string("\r\n") : std::string(1, buf[i]);
          if (write(caller[0], out.data(), out.size()) < 0) break;
        }
        if (fds[1].revents) {
          const ssize_t n = read(caller[0], buf, sizeof buf);
          if (n <= 0) break;
          if (write(door[1], buf, static_cast<size_t>(n)) < 0) break;
        }
      }
      shutdown(door[1], SHUT_RDWR);
      shutdown(caller[0], SHUT_RDWR);
    });
    ChildProcess rz = StartRzOn(caller[1], caller[1], Path("caller"));
    DszLine line;
    line.in = line.out = door[0];
    line.escape = escape;
    std::string error;
    const int status = SendQuietly(line, Path("restore/" + name), &error);
    if (escape) {
      EXPECT_EQ(status, 0) << error;
      // Waits (guarded) until rz has the file whole.
      bool whole = false;
      for (int i = 0; i < 1000 && !whole; ++i) {
        whole = ReadFile(Path("caller/" + name)) == bytes;
        if (!whole) usleep(20000);
      }
      EXPECT_TRUE(whole);
      if (!rz.WaitFor(0)) rz.Stop();
    } else {
      if (!rz.WaitFor(5000)) rz.Stop();
      EXPECT_NE(ReadFile(Path("caller/" + name)), bytes);
    }
    shutdown(door[0], SHUT_RDWR);
    host.join();
    // sz's last bytes are its "OO"; the relay wrote them before dsz ended.
    if (escape) {
      EXPECT_EQ(from_door.substr(from_door.size() - std::min<size_t>(2, from_door.size())), "OO");
    }
    for (int fd : {door[0], door[1], caller[0], caller[1]}) close(fd);
  }
  signal(SIGPIPE, saved);
}

}  // namespace

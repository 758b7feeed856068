// The kinds of caller's line beside the serial device: an inherited socket,
// a TCP connection the door makes, and telnet on top of one.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/factories.h"
#include "platform/linux/telnet_codec.h"
#include "tests/platform/linux/pty_pair.h"
#include "tests/send_what_is_taken.h"

namespace {

Delivered received;
// The thread that delivered the last batch.
std::atomic<std::thread::id> delivered_on;
void Collect(const uint8_t* bytes, size_t count) {
  delivered_on = std::this_thread::get_id();
  received.Add(bytes, count);
}

std::string ReadSome(int fd, size_t count) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < count && WaitReadable(fd)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits (guarded) until the line's carrier is gone.
bool CarrierGoes(SerialLine* line) {
  for (int i = 0; i < 1000 && line->Carrier(); ++i) usleep(10000);
  return !line->Carrier();
}

class InheritedLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    received.Clear();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string error;
    line.reset(NewInheritedLine(fds[1], &error));
    ASSERT_NE(line, nullptr) << error;
  }
  void TearDown() override {
    line.reset();
    if (fds[0] >= 0) close(fds[0]);
    close(fds[1]);
  }
  int fds[2] = {-1, -1};   // [0] the caller's end, [1] the door's
  std::unique_ptr<SerialLine> line;
};

TEST_F(InheritedLineTest, EveryByteBothWaysAndAHangUpAtTheEnd) {
  ASSERT_TRUE(line->Open(0, Collect));
  EXPECT_FALSE(line->IsSerialPort());
  EXPECT_TRUE(line->Apply(LineSettings{115200, 8, 0, 1}));   // any speed is taken
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  Send(fds[0], all);
  ASSERT_TRUE(received.WaitTotal(256));
  EXPECT_EQ(received.Bytes(), all);
  line->Write(reinterpret_cast<const uint8_t*>(all.data()), all.size(), -1);
  EXPECT_EQ(ReadSome(fds[0], 256), all);
  EXPECT_TRUE(line->Carrier());
  close(fds[0]);
  fds[0] = -1;
  EXPECT_TRUE(CarrierGoes(line.get()));
  line->Close();
  // The BBS's descriptor stays open: the door never closes what it was given.
  EXPECT_GE(fcntl(fds[1], F_GETFD), 0);
}

TEST_F(InheritedLineTest, PausedLineLeavesTheBytesForTheChildAndDiscardDropsThem) {
  ASSERT_TRUE(line->Open(0, Collect));
  line->PauseReceive();
  Send(fds[0], "abc");
  ASSERT_TRUE(WaitReadable(fds[1]));
  EXPECT_EQ(received.Bytes(), "");
  line->DiscardInput();
  line->ResumeReceive();
  Send(fds[0], "d");
  ASSERT_TRUE(received.WaitTotal(1));
  EXPECT_EQ(received.Bytes(), "d");
}

// While the idle wait holds the line, the receive thread, woken by the same
// bytes, leaves them to it: the wait takes them in on its own thread, and
// once it lets go the thread reads again, in order.
TEST_F(InheritedLineTest, TheIdleWaitTakesInWhatComesWhileItHoldsTheLine) {
  ASSERT_TRUE(line->Open(0, Collect));
  const int fd = line->HoldReceive();
  ASSERT_EQ(fd, fds[1]);
  Send(fds[0], "ab");
  ASSERT_TRUE(WaitReadable(fd));
  line->ReleaseReceive(true);
  EXPECT_EQ(received.Bytes(), "ab");
  EXPECT_EQ(delivered_on.load(), std::this_thread::get_id());
  Send(fds[0], "c");
  ASSERT_TRUE(received.WaitTotal(3));
  EXPECT_EQ(received.Bytes(), "abc");
  EXPECT_NE(delivered_on.load(), std::this_thread::get_id());
}

bool WaitsForDescriptors(long call) {
#ifdef SYS_epoll_wait
  if (call == SYS_epoll_wait) return true;
#endif
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_epoll_pwait || call == SYS_ppoll;
}

// Whether thread tid of this process sleeps in a wait for descriptors
// (epoll or poll), so that what comes next wakes it from there.
bool AsleepInAWait(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || line.compare(name_end, 4, ") S ") != 0) return false;
  long call = -1;
  std::ifstream(task + "/syscall") >> call;
  return WaitsForDescriptors(call);
}

// The line's receive thread, by its name; -1 when there is none.
pid_t ReceiveThread() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == "lumo-receive") return static_cast<pid_t>(std::stol(task.path().filename()));
  }
  return -1;
}

// How often thread tid has been switched to so far.
long Runs(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long runs = 0;
  for (std::string line; std::getline(status, line);) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    if (fields >> key >> value && key.find("ctxt_switches:") != std::string::npos) runs += value;
  }
  return runs;
}

// A key that comes while the door waits wakes the wait alone, which reads
// it: the receive thread (in the role of the interrupt handler) sleeps on,
// and takes no core from the main line while the echo is on its way.  The
// first key may find the thread ahead of the wait among the line's waiters.
TEST_F(InheritedLineTest, AKeyWhileTheDoorWaitsWakesTheWaitAlone) {
  ASSERT_TRUE(line->Open(0, Collect));
  const pid_t receiver = ReceiveThread();
  ASSERT_GE(receiver, 0);
  std::unique_ptr<IdleWait> wait(NewLinuxIdleWait(nullptr, line.get()));
  constexpr size_t kKeys = 20;
  const auto waiter = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<long> runs_after_first{-1};
  std::thread typist([&] {
    for (size_t typed = 0; typed < kKeys; ++typed) {
      // Each key once the last has been read and both threads sleep again.
      for (int i = 0; i < kPtyGuardMs; ++i) {
        if (received.Bytes().size() == typed && AsleepInAWait(waiter) && AsleepInAWait(receiver))
          break;
        usleep(1000);
      }
      if (typed == 1) runs_after_first = Runs(receiver);
      Send(fds[0], "k");
    }
  });
  for (int i = 0; i < kPtyGuardMs && received.Bytes().size() < kKeys; ++i) {
    wait->Wait(100);
    if (!received.Bytes().empty()) {
      EXPECT_EQ(delivered_on.load(), std::this_thread::get_id());
    }
  }
  typist.join();
  EXPECT_EQ(received.Bytes(), std::string(kKeys, 'k'));
  ASSERT_GE(runs_after_first.load(), 0);
  EXPECT_LE(Runs(receiver) - runs_after_first.load(), 1);
}

// A paused line is the child's: the idle wait gets nothing to read there.
TEST_F(InheritedLineTest, APausedLineIsNotHeldByTheIdleWait) {
  ASSERT_TRUE(line->Open(0, Collect));
  line->PauseReceive();
  EXPECT_EQ(line->HoldReceive(), -1);
  line->ResumeReceive();
  EXPECT_EQ(line->HoldReceive(), fds[1]);
  line->ReleaseReceive(false);
}

// A telnet caller who reads nothing and asks DO ECHO, DONT ECHO over and
// over: the door owes it one answer per question however often it asks
// (and reads no further while answers wait), so when it reads again it
// gets little, not an answer to each of its millions of questions.
TEST_F(InheritedLineTest, ATelnetCallerWhoReadsNothingIsOwedLittle) {
  AddTelnet(line.get());
  ASSERT_TRUE(line->Open(0, Collect));
  std::string flood;
  while (flood.size() < (size_t{16} << 20)) flood += "\xff\xfd\x01\xff\xfe\x01";
  const size_t sent = SendWhatIsTaken(fds[0], flood);
  // The caller reads again: the answers go, and a key after the questions
  // arrives.
  std::atomic<bool> done{false};
  size_t answered = 0;
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      if (!WaitReadable(fds[0], 50)) continue;
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      answered += static_cast<size_t>(n);
    }
  });
  // The end of the question the flood stopped in, then the key.
  Send(fds[0], flood.substr(sent, (6 - sent % 6) % 6) + "k");
  EXPECT_TRUE(received.WaitTotal(1));
  EXPECT_EQ(received.Bytes(), "k");
  line->Close();
  done = true;
  reader.join();
  EXPECT_LT(answered, size_t{1} << 20) << "for " << sent << " bytes of questions";
}

TEST(InheritedLine, RefusesWhatIsNoOpenLine) {
  std::string error;
  EXPECT_EQ(NewInheritedLine(-1, &error), nullptr);
  EXPECT_EQ(error, "no descriptor");
  EXPECT_EQ(NewInheritedLine(987, &error), nullptr);
  EXPECT_EQ(error, "not an open descriptor: Bad file descriptor");
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(NewInheritedLine(p[0], &error), nullptr);
  EXPECT_EQ(error, "not open for reading and writing");
  close(p[0]);
  close(p[1]);
}

TEST(InheritedLine, ATerminalIsRawWhileOpenAndGivenBackAsItWas) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  std::string error;
  std::unique_ptr<SerialLine> line(NewInheritedLine(pty.slave, &error));
  ASSERT_NE(line, nullptr) << error;
  ASSERT_TRUE(line->Open(0, Collect));
  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_cflag & HUPCL, 0u);
  line->Close();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TcpLine, ConnectsWhenOpenedAndSeesTheOtherEndClose) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  received.Clear();
  std::unique_ptr<SerialLine> line(NewTcpLine("127.0.0.1", std::to_string(ntohs(addr.sin_port))));
  ASSERT_TRUE(line->Open(0, Collect));
  const int bbs = accept(listener, nullptr, nullptr);
  ASSERT_GE(bbs, 0);
  Send(bbs, "hello");
  ASSERT_TRUE(received.WaitTotal(5));
  line->Write(reinterpret_cast<const uint8_t*>("hi"), 2, -1);
  EXPECT_EQ(ReadSome(bbs, 2), "hi");
  close(bbs);
  EXPECT_TRUE(CarrierGoes(line.get()));
  line->Close();
  close(listener);

  std::unique_ptr<SerialLine> nowhere(NewTcpLine("127.0.0.1", "1"));
  EXPECT_FALSE(nowhere->Open(0, Collect));
}

struct TelnetCase {
  const char* name;
  std::string wire;
  std::string data;
};

TEST(TelnetCodec, TakesTheProtocolOutOfWhatComesIn) {
  const std::string iac = "\xff";
  const std::vector<TelnetCase> cases = {
      {"plain", "abc", "abc"},
      {"doubled IAC", "a" + iac + iac + "b", "a\xff" "b"},
      {"CR NUL", std::string("x\r\0y", 4), "x\ry"},
      {"CR LF", "x\r\ny", "x\ry"},
      {"CR alone", "x\ry", "x\ry"},
      {"a command", "a" + iac + "\xf1" + "b", "ab"},   // NOP
      {"negotiation", "a" + iac + "\xfd\x01" + "b", "ab"},   // DO ECHO
      {"subnegotiation", "a" + iac + "\xfa\x18\x00VT100" + iac + "\xf0" + "b", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto codec = NewTelnetCodec(false);
    std::string data;
    codec->Decode(reinterpret_cast<const uint8_t*>(c.wire.data()), c.wire.size(), &data);
    EXPECT_EQ(data, c.data);
  }
}

TEST(TelnetCodec, CrNulSplitAcrossTwoReads) {
  auto codec = NewTelnetCodec(false);
  std::string data;
  codec->Decode(reinterpret_cast<const uint8_t*>("a\r"), 2, &data);
  const uint8_t nul = 0;
  codec->Decode(&nul, 1, &data);
  EXPECT_EQ(data, "a\r");
}

TEST(TelnetCodec, OffersEchoAndSgaAndDoublesIacGoingOut) {
  auto codec = NewTelnetCodec(false);
  EXPECT_EQ(codec->Greeting(), "\xff\xfb\x01\xff\xfb\x03");   // WILL ECHO, WILL SGA
  std::string wire;
  const std::string out = "a\xff" "b\r\n";
  codec->Encode(reinterpret_cast<const uint8_t*>(out.data()), out.size(), &wire);
  EXPECT_EQ(wire, "a\xff\xff" "b\r\n");
  // An option the door does not do is refused: DO TERMINAL-TYPE -> WONT.
  std::string data;
  codec->Decode(reinterpret_cast<const uint8_t*>("\xff\xfd\x18"), 3, &data);
  EXPECT_EQ(codec->TakeReplies(), "\xff\xfc\x18");
  EXPECT_EQ(data, "");
}

TEST(TelnetCodec, BinaryCodecAsksForBinaryAndPassesCrNul) {
  auto codec = NewTelnetCodec(true);
  EXPECT_EQ(codec->Greeting(), std::string("\xff\xfb\x00\xff\xfd\x00", 6));   // WILL BINARY, DO BINARY
  std::string data;
  const std::string wire("\r\0\r\n", 4);
  codec->Decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &data);
  EXPECT_EQ(data, wire);
}

}  // namespace

// The Linux serial line against a real pty pair: the test holds the master
// end, as a caller's modem (or a telnet bridge) would.
#include <sys/ioctl.h>
#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_config.h"
#include "platform/linux/factories.h"
#include "platform/linux/serial_termios.h"
#include "tests/platform/linux/pty_pair.h"

namespace {

Delivered received;
void Collect(const uint8_t* bytes, size_t count) { received.Add(bytes, count); }

std::string EveryByteValue(int times) {
  std::string bytes;
  for (int t = 0; t < times; ++t)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

class LinuxSerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    received.Clear();
    config.com[0] = pty.slave_path;
    config.com[1] = "/nonexistent/ttyS9";
    line.reset(NewLinuxSerialLine(config));
  }
  void TearDown() override { line.reset(); }

  void OpenLine() { ASSERT_TRUE(line->Open(0, Collect)); }

  termios LineTermios() {
    termios t{};
    EXPECT_EQ(tcgetattr(pty.slave, &t), 0);
    return t;
  }

  PtyPair pty;
  HostConfig config;
  std::unique_ptr<SerialLine> line;
};

TEST_F(LinuxSerialLineTest, OpensTheDeviceNamedForTheComPort) {
  EXPECT_FALSE(line->IsOpen());
  OpenLine();
  EXPECT_TRUE(line->IsOpen());
  EXPECT_EQ(line->DevicePath(), pty.slave_path);
  EXPECT_TRUE(line->Carrier());
  line->Close();
  EXPECT_FALSE(line->IsOpen());
}

TEST_F(LinuxSerialLineTest, RefusesWhatIsNotASerialLine) {
  char file_name[] = "/tmp/lumo-h3-notatty-XXXXXX";
  const int fd = mkstemp(file_name);
  ASSERT_GE(fd, 0);
  close(fd);
  config.com[1] = file_name;
  line.reset(NewLinuxSerialLine(config));

  EXPECT_FALSE(line->Open(1, Collect));    // a plain file: no terminal
  EXPECT_FALSE(line->Open(2, Collect));    // COM3
  EXPECT_FALSE(line->Open(-1, Collect));
  EXPECT_FALSE(line->IsOpen());
  std::remove(file_name);

  config.com[1] = "/nonexistent/ttyS9";
  line.reset(NewLinuxSerialLine(config));
  EXPECT_FALSE(line->Open(1, Collect));
}

TEST_F(LinuxSerialLineTest, SendsEveryByteValueUnchanged) {
  OpenLine();
  const std::string bytes = EveryByteValue(2);
  line->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
  EXPECT_EQ(pty.Receive(bytes.size()), bytes);
}

TEST_F(LinuxSerialLineTest, ReceivesEveryByteValueUnchanged) {
  OpenLine();
  const std::string bytes = EveryByteValue(2);
  ASSERT_TRUE(pty.Send(bytes));
  ASSERT_TRUE(received.WaitTotal(bytes.size()));
  EXPECT_EQ(received.Bytes(), bytes);
}

TEST_F(LinuxSerialLineTest, TheReceiverCarriesItsOwnContext) {
  Delivered own;
  ASSERT_TRUE(line->Open(0, [&own](const uint8_t* bytes, size_t count) { own.Add(bytes, count); }));
  ASSERT_TRUE(pty.Send("ctx"));
  ASSERT_TRUE(own.WaitTotal(3));
  EXPECT_EQ(own.Bytes(), "ctx");
  line->Close();  // no batch may reach `own` once it is gone
}

TEST_F(LinuxSerialLineTest, WakeFdTurnsReadableWhenAByteArrives) {
  OpenLine();
  ASSERT_GE(line->WakeFd(), 0);
  EXPECT_FALSE(ReadableNow(line->WakeFd()));
  ASSERT_TRUE(pty.Send("x"));
  ASSERT_TRUE(WaitReadable(line->WakeFd()));
  ASSERT_TRUE(received.WaitTotal(1));
  EXPECT_EQ(received.Bytes(), "x");
  line->ClearWake();
  EXPECT_FALSE(ReadableNow(line->WakeFd()));
}

TEST_F(LinuxSerialLineTest, OpenSetsARawLineThatKeepsTheCallOnClose) {
  // Start from what a login line would have, so that each flag is changed.
  termios cooked = LineTermios();
  cooked.c_cflag |= HUPCL;
  cooked.c_cflag &= ~CLOCAL;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST;
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &cooked), 0);

  OpenLine();
  const termios t = LineTermios();
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);   // a pty has no CTS to wait for
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | INPCK | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(LinuxSerialLineTest, ApplySetsTheSpeed) {
  // A pty keeps the speed it is given (and ignores it); its framing is
  // always 8 bits without parity, so framing is checked on SetLineFraming.
  const std::pair<long, speed_t> cases[] = {
      {38400, B38400}, {300, B300}, {2400, B2400}, {19200, B19200}};
  OpenLine();
  for (const auto& [speed, code] : cases) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(line->Apply({speed, 8, 0, 1}));
    const termios t = LineTermios();
    EXPECT_EQ(cfgetospeed(&t), code);
    EXPECT_EQ(cfgetispeed(&t), code);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  }
}

TEST(LinuxSerialTermiosTest, FramingFromTheLineSettings) {
  struct Case {
    LineSettings settings;
    speed_t speed;
    tcflag_t size;
    bool parity;
    bool two_stop_bits;
  };
  const Case cases[] = {
      {{38400, 8, 0, 1}, B38400, CS8, false, false},
      {{300, 7, 1, 1}, B300, CS7, true, false},
      {{1200, 6, 1, 2}, B1200, CS6, true, true},
      {{9600, 5, 0, 1}, B9600, CS5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.speed);
    termios t{};
    t.c_cflag = PARODD | CMSPAR | CSTOPB;   // left over from whoever had the line
    MakeRawLine(&t, true);
    ASSERT_TRUE(SetLineFraming(&t, c.settings));
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), 0u);   // even, when on
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);   // framing leaves flow control alone
  }
}

TEST(LinuxSerialTermiosTest, FramingRefusedLeavesTheSettings) {
  termios t{};
  MakeRawLine(&t, false);
  ASSERT_TRUE(SetLineFraming(&t, {2400, 8, 0, 1}));
  const termios before = t;
  const LineSettings refused[] = {
      {12345, 8, 0, 1}, {0, 8, 0, 1}, {2400, 9, 0, 1}, {2400, 4, 0, 1}, {2400, 8, 2, 1},
      {2400, 8, 0, 3}};
  for (const LineSettings& s : refused) {
    EXPECT_FALSE(SetLineFraming(&t, s));
    EXPECT_EQ(t.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&before));
  }
}

TEST_F(LinuxSerialLineTest, ApplyRefusesWhatTermiosCannotDo) {
  EXPECT_FALSE(line->Apply({2400, 8, 0, 1}));   // not open
  OpenLine();
  const termios before = LineTermios();
  EXPECT_FALSE(line->Apply({0, 8, 0, 1}));
  EXPECT_FALSE(line->Apply({2400, 9, 0, 1}));
  EXPECT_FALSE(line->Apply({2400, 8, 2, 1}));
  const termios after = LineTermios();
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// A pty has no speed of its own: every speed is taken as given and none is
// reported as changed; termios is set to the nearest speed it has.
TEST_F(LinuxSerialLineTest, APtyTakesAnySpeedAsGiven) {
  const std::pair<long, speed_t> cases[] = {
      {12345, B9600}, {57600, B57600}, {115200, B115200}, {230400, B230400},
      {4000000, B4000000}, {9000000, B4000000}, {1, B50}};
  OpenLine();
  for (const auto& [speed, code] : cases) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(line->Apply({speed, 8, 0, 1}));
    EXPECT_EQ(line->SpeedInUse(), 0);
    const termios t = LineTermios();
    EXPECT_EQ(cfgetospeed(&t), code);
  }
  EXPECT_TRUE(line->DrainOutput());   // nothing to wait for on a pty
}

TEST(LinuxSerialTermiosTest, NearestLowerSpeedUpTo4000000) {
  const std::pair<long, long> cases[] = {
      {50, 50},         {49, 0},          {0, 0},           {14400, 9600},
      {38400, 38400},   {57600, 57600},   {76800, 57600},   {115200, 115200},
      {230400, 230400}, {250000, 230400}, {921600, 921600}, {3999999, 3500000},
      {4000000, 4000000}, {10000000, 4000000}};
  for (const auto& [asked, nearest] : cases) EXPECT_EQ(NearestLineSpeed(asked), nearest) << asked;
}

// The queue's drain: pauses sized by the bytes left at the line's speed,
// the carrier looked at before every look at the queue.
TEST(LinuxSerialTermiosTest, DrainWaitsForTheQueueAndWatchesTheCarrier) {
  struct Case {
    const char* name;
    std::vector<int> queued;   // what each look at the queue finds
    int carrier_for;           // looks at the carrier that find it there
    bool stop;
    bool result;
    std::vector<int> sleeps;
  };
  const Case cases[] = {
      {"empties", {2400, 24, 0}, 99, false, true, {50, 50}},
      {"already empty", {0}, 99, false, true, {}},
      {"carrier drops while waiting", {4000, 4000, 4000}, 2, false, false, {50, 50}},
      {"told to stop", {4000}, 99, true, true, {}},
      {"queue unreadable", {-1}, 99, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t look = 0;
    int carrier_looks = 0;
    std::vector<int> sleeps;
    DrainSteps steps;
    steps.queued = [&] { return look < c.queued.size() ? c.queued[look++] : 0; };
    steps.carrier = [&] { return carrier_looks++ < c.carrier_for; };
    steps.stop = [&] { return c.stop; };
    steps.sleep_ms = [&](int ms) { sleeps.push_back(ms); };
    EXPECT_EQ(DrainOutputQueue(steps, 2400), c.result);
    EXPECT_EQ(sleeps, c.sleeps);
  }
  // At 2400 bit/s 24 bytes take 100 ms, but the carrier is looked at again
  // after 50; 2 bytes at 115200 take under a millisecond: one, not zero.
  std::vector<int> sleeps;
  std::vector<int> queued = {2, 0};
  size_t look = 0;
  DrainSteps steps;
  steps.queued = [&] { return queued[look++]; };
  steps.carrier = [] { return true; };
  steps.stop = [] { return false; };
  steps.sleep_ms = [&](int ms) { sleeps.push_back(ms); };
  EXPECT_TRUE(DrainOutputQueue(steps, 115200));
  EXPECT_EQ(sleeps, std::vector<int>{1});
}

// A queue the caller's side holds back (CTS off) is waited for 10 seconds;
// one that shrinks, however slowly, for as long as it takes.
TEST(LinuxSerialTermiosTest, DrainGivesUpOnAQueueThatDoesNotMove) {
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving ? "moving" : "held");
    int queued = 400;
    long slept = 0;
    long next_byte_at = 5000;
    DrainSteps steps;
    steps.queued = [&] { return queued; };
    steps.carrier = [] { return true; };
    steps.stop = [] { return false; };
    steps.sleep_ms = [&](int ms) {
      slept += ms;
      if (moving && slept >= next_byte_at) {   // a byte every 5 s
        --queued;
        next_byte_at += 5000;
      }
    };
    EXPECT_TRUE(DrainOutputQueue(steps, 2400));
    if (moving) {
      EXPECT_EQ(queued, 0);
    } else {
      EXPECT_EQ(slept, 10000);
    }
  }
}

TEST(LinuxSerialTermiosTest, FlowControlOnlyWhereTheDeviceHasModemLines) {
  termios t{};
  t.c_cflag = HUPCL | CS7;
  t.c_lflag = ICANON | ECHO;
  MakeRawLine(&t, true);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  MakeRawLine(&t, false);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
}

// A terminal the BBS hands over keeps its carrier handling and flow control:
// only the byte handling is made raw.
TEST(LinuxSerialTermiosTest, RawBytesLeaveCarrierAndFlowControlAlone) {
  termios t{};
  t.c_iflag = IXON | IXOFF | INPCK;
  t.c_cflag = HUPCL | CRTSCTS | CS7;
  t.c_lflag = ICANON | ECHO;
  MakeRawBytes(&t);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_cflag & CLOCAL, 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  t.c_cflag = CLOCAL;
  MakeRawBytes(&t);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
}

TEST_F(LinuxSerialLineTest, CarrierGoesWhenTheOtherEndHangsUp) {
  OpenLine();
  EXPECT_TRUE(line->Carrier());
  // Only the hang-up can make the wake fd readable from here.
  EXPECT_FALSE(ReadableNow(line->WakeFd()));
  pty.CloseMaster();
  // The thread sees the hang-up and wakes the idle wait for it; from then
  // on the line reports no carrier.
  EXPECT_TRUE(WaitReadable(line->WakeFd()));
  EXPECT_FALSE(line->Carrier());
}

TEST_F(LinuxSerialLineTest, HangUpWhilePausedIsStillNoCarrier) {
  OpenLine();
  line->PauseReceive();
  pty.CloseMaster();
  EXPECT_FALSE(line->Carrier());
  line->ResumeReceive();
}

TEST_F(LinuxSerialLineTest, WriteReturnsOnceTheOtherEndHasGone) {
  OpenLine();
  pty.CloseMaster();
  const std::string bytes(100000, 'z');
  line->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
  EXPECT_FALSE(line->Carrier());
}

TEST_F(LinuxSerialLineTest, ALargeWriteIsNotHeldBackByCts) {
  // Far more than a pty holds: the write meets EAGAIN and short writes,
  // and must go on as the other end reads, with no CTS to wait for.
  OpenLine();
  std::string bytes;
  for (int i = 0; i < 256 * 1024; ++i) bytes.push_back(static_cast<char>(i * 31 % 251));
  std::string got;
  std::thread reader([&] { got = pty.Receive(bytes.size()); });
  line->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
  reader.join();
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST_F(LinuxSerialLineTest, PausedLineLeavesBytesForLater) {
  OpenLine();
  ASSERT_TRUE(pty.Send("a"));
  ASSERT_TRUE(received.WaitTotal(1));

  line->PauseReceive();
  // The thread signals the wake-up after handing the byte over, still in its
  // read step; once PauseReceive has returned, that signal has been given.
  line->ClearWake();
  ASSERT_TRUE(pty.Send("bcd"));
  // The bytes wait in the device (the test's own handle sees them), and
  // the paused thread neither takes them nor wakes anyone.
  ASSERT_TRUE(WaitReadable(pty.slave));
  EXPECT_EQ(received.Bytes(), "a");
  EXPECT_FALSE(ReadableNow(line->WakeFd()));

  line->ResumeReceive();
  ASSERT_TRUE(received.WaitTotal(4));
  EXPECT_EQ(received.Bytes(), "abcd");
  EXPECT_TRUE(WaitReadable(line->WakeFd()));
}

TEST_F(LinuxSerialLineTest, PauseAndResumeMayRepeat) {
  OpenLine();
  for (int i = 0; i < 20; ++i) {
    line->PauseReceive();
    line->PauseReceive();
    line->ResumeReceive();
    ASSERT_TRUE(pty.Send(std::string(1, static_cast<char>('a' + i))));
  }
  ASSERT_TRUE(received.WaitTotal(20));
  EXPECT_EQ(received.Bytes(), "abcdefghijklmnopqrst");
}

TEST_F(LinuxSerialLineTest, DiscardInputDropsWhatTheDeviceHolds) {
  OpenLine();
  line->PauseReceive();
  ASSERT_TRUE(pty.Send("old"));
  ASSERT_TRUE(WaitReadable(pty.slave));
  line->DiscardInput();
  EXPECT_FALSE(ReadableNow(pty.slave));
  line->ResumeReceive();
  ASSERT_TRUE(pty.Send("new"));
  ASSERT_TRUE(received.WaitTotal(3));
  EXPECT_EQ(received.Bytes(), "new");
}

TEST_F(LinuxSerialLineTest, ClosesWhilePausedAndOpensAgain) {
  OpenLine();
  line->PauseReceive();
  line->Close();
  EXPECT_FALSE(line->IsOpen());
  EXPECT_FALSE(line->Carrier());
  line->ResumeReceive();

  OpenLine();
  ASSERT_TRUE(pty.Send("again"));
  ASSERT_TRUE(received.WaitTotal(5));
  EXPECT_EQ(received.Bytes(), "again");
}

TEST_F(LinuxSerialLineTest, CloseLeavesTheLineSettingsForTheBbs) {
  OpenLine();
  ASSERT_TRUE(line->Apply({19200, 8, 0, 1}));
  line->Close();
  // HUPCL stays off after the door lets go, so the last close of the
  // device cannot drop DTR under the BBS either.
  const termios t = LineTermios();
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
}

TEST_F(LinuxSerialLineTest, PauseBeforeOpenDoesNotWait) {
  line->PauseReceive();
  line->ResumeReceive();
  line->Close();
  EXPECT_FALSE(line->IsOpen());
}

}  // namespace

namespace {

// A caller who reads nothing: the pty fills up, and a write hands over what
// fits, then gives up once the line has taken nothing for the hold.
TEST_F(LinuxSerialLineTest, AWriteNobodyReadsReturnsAfterTheHold) {
  OpenLine();
  const std::string bytes(1 << 20, 'h');
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t first = line->Write(data, bytes.size(), 200);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, bytes.size());
  EXPECT_EQ(line->Write(data, bytes.size(), 0), 0u);   // full, and no wait asked
  EXPECT_TRUE(line->Carrier());
  // Once the caller reads again the rest goes.
  std::string got;
  std::thread reader([&] { got = pty.Receive(bytes.size()); });
  EXPECT_EQ(line->Write(data + first, bytes.size() - first, -1), bytes.size() - first);
  reader.join();
  EXPECT_EQ(got.size(), bytes.size());
}

}  // namespace

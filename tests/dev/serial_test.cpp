// The serial port driver over the fake line: opening, line settings, the
// ring, the carrier test on sends and reads, and the "not open" state.
#include "dev/serial.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/stub_serial_line.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

// Drives the Com functions against a fake serial line whose carrier, results and received bytes
// each test sets by hand. Sends are checked in what the line recorded. Received bytes go through
// the handler given at ComOpen into the ring, and come out through ComReadByte or ComPeek.
// ComState and Sys are shared by the whole program, so the fixture closes the port after each
// test, and table tests close it after each case. Tests that lose the carrier wrap the call in
// ExpectEnd, which gives the status the program would have ended with.
constexpr int kHookStatus = 9;
// A global because the hooks here are plain functions with no fixture to carry; SetUp sets it back
// to 0 for each test.
int hook_calls = 0;

// Counts first, since EndProgram does not come back to the caller. The status 9 tells an end made
// by this hook from the driver's own end, which gives 0.
void EndingHook() {
  ++hook_calls;
  EndProgram(kHookStatus);
}

// Comes back to the driver instead of ending the program, to show what the driver does then.
void ReturningHook() { ++hook_calls; }

class ComTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    hook_calls = 0;
    SetCarrierLostHook(EndingHook);
  }
  // The port is closed first, while the fake platform is still up; the hook and the platform go
  // after it.
  void TearDown() override {
    ComClose();
    SetCarrierLostHook(nullptr);
    FakePlatformTest::TearDown();
  }

  // No parity and 8 data bits. A failed ASSERT leaves only this helper, so the test's own body
  // would still run on.
  void Open(uint16_t speed = 2400) {
    ASSERT_EQ(ComOpen(0, speed), 0);
    ASSERT_EQ(ComSetLine(0, 8), 0);
  }

  // Stops at the first negative result, so a NUL byte (0) is collected like any other. Each read
  // tests the carrier, so call it only with the carrier up.
  std::string ReadAll() {
    std::string bytes;
    for (int b = ComReadByte(); b >= 0; b = ComReadByte()) bytes.push_back(static_cast<char>(b));
    return bytes;
  }
};

// Each byte is 7 more than the last, modulo 256, so a lost or swapped neighbour shows. It also
// means a CR (13) is followed by 20 and never by NUL or LF, which the driver would swallow as part
// of the same Enter; lengths therefore stay exact.
std::string Pattern(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) % 256));
  return bytes;
}

// --- ComOpen

using ComOpenTest = ComTest;

TEST_F(ComOpenTest, TakesAddressVectorAndIrqFromThePortTable) {
  struct Case {
    int16_t port;
    uint16_t base;
    uint16_t vector;
    uint8_t mask_bit;
    uint8_t unmask;
  };
  // The unmask value is the complement of the mask bit: 0x10 gives 0xEF, and 0x08 gives 0xF7.
  const Case cases[] = {{0, 0x3F8, 0x0C, 0x10, 0xEF}, {1, 0x2F8, 0x0B, 0x08, 0xF7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    // Cleared so that values left by the case before cannot pass for this one's.
    ComState = ComStateRecord();
    ASSERT_EQ(ComOpen(c.port, 9600), 0);
    EXPECT_EQ(serial.opened_port, c.port);
    // target() gives null unless the std::function holds exactly this function pointer type, so
    // wrapping the handler in a lambda would fail here.
    const auto* handler = serial.receiver.target<void (*)(const uint8_t*, size_t)>();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(*handler, &ComReceiveHandler);
    EXPECT_NE(ComState.Installed, 0);
    EXPECT_EQ(ComState.PortIndex, c.port);
    EXPECT_EQ(ComState.Speed, 9600);
    EXPECT_EQ(ComState.BaseAddress, c.base);
    EXPECT_EQ(ComState.Vector, c.vector);
    EXPECT_EQ(ComState.MaskBit, c.mask_bit);
    EXPECT_EQ(ComState.UnmaskValue, c.unmask);
    ComClose();
  }
}

TEST_F(ComOpenTest, OtherPortsAreRefusedWithoutTouchingTheLine) {
  for (int16_t port : {2, 3, -1, 100}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ComOpen(port, 2400), 1);
    // The fake still shows -1, so the port number was refused before the line was asked to open.
    EXPECT_EQ(serial.opened_port, -1);
    EXPECT_EQ(ComState.Installed, 0);
  }
}

TEST_F(ComOpenTest, ALineThatWillNotOpenIsNoUart) {
  serial.open_result = false;
  EXPECT_EQ(ComOpen(0, 2400), 1);
  EXPECT_EQ(ComState.Installed, 0);
  EXPECT_EQ(ComSetLine(0, 8), 1);
  serial.carrier = false;
  ComSendString("hello");   // not open: nothing sent, no carrier test
  EXPECT_EQ(serial.sent, "");
  EXPECT_EQ(ComReadByte(), -1);
}

TEST_F(ComOpenTest, StartsWithAnEmptyRing) {
  Open();
  // Left unread on purpose: the second open must not hand the first caller's bytes to the next.
  serial.Receive("left over");
  ComClose();
  Open();
  EXPECT_EQ(ComRxEmpty(), 1);
  EXPECT_EQ(ComReadByte(), -1);
}

// --- ComSetLine

using ComSetLineTest = ComTest;

TEST_F(ComSetLineTest, DivisorAndLineControlFromSpeedAndFraming) {
  struct Case {
    uint16_t speed;
    int16_t parity, data_bits;
    uint16_t divisor;
    uint8_t line_control;
  };
  // The divisor is 115200 / speed, so 300 gives 384, or 0x0180. The low two bits of the line
  // control are data bits minus 5, and parity 1 adds 0x18: 7 bits with parity is 2 + 0x18 = 0x1A.
  const Case cases[] = {
      {38400, 0, 8, 3, 0x03},   {300, 1, 7, 0x0180, 0x1A}, {1200, 0, 8, 96, 0x03},
      {2400, 0, 8, 48, 0x03},   {4800, 1, 8, 24, 0x1B},    {9600, 0, 5, 12, 0x00},
      {19200, 0, 6, 6, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    ComState = ComStateRecord();
    ASSERT_EQ(ComOpen(1, c.speed), 0);
    ASSERT_EQ(ComSetLine(c.parity, c.data_bits), 0);
    EXPECT_EQ(ComState.Divisor, c.divisor);
    EXPECT_EQ(ComState.LineControl, c.line_control);
    // The line gets the same speed and framing, read back from the values.
    EXPECT_EQ(serial.settings.speed, c.speed);
    EXPECT_EQ(serial.settings.data_bits, c.data_bits);
    EXPECT_EQ(serial.settings.parity, c.parity);
    EXPECT_EQ(serial.settings.stop_bits, 1);
    ComClose();
  }
}

TEST_F(ComSetLineTest, BadArgumentsAndUnknownSpeedsWriteNothing) {
  struct Case {
    uint32_t speed;
    int16_t parity, data_bits;
  };
  // One bad value per row: speed 0, parity above and below the range 0 to 1, and data bits above
  // and below 5 to 8.
  const Case cases[] = {
      {0, 0, 8}, {2400, 2, 8}, {2400, 0, 9}, {2400, 0, 4}, {2400, -1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.parity << " " << c.data_bits);
    ComState = ComStateRecord();
    // Even speed 0 opens; it is ComSetLine that turns it down, with 2.
    ASSERT_EQ(ComOpen(0, c.speed), 0);
    // The value -7 is one no valid call would set, so finding it afterwards shows the line was
    // never given any settings.
    serial.settings = LineSettings{-7, -7, -7, -7};
    EXPECT_EQ(ComSetLine(c.parity, c.data_bits), 2);
    EXPECT_EQ(serial.settings.speed, -7);
    EXPECT_EQ(ComState.Divisor, 0);
    EXPECT_EQ(ComState.LineControl, 0);
    ComClose();
  }
}

// The 8250 divides its clock down to 115200 at most; the speeds it has no
// divisor for still reach the line, which takes them as it can.
TEST_F(ComSetLineTest, SpeedsWithoutADivisorReachTheLineAsGiven) {
  // A divisor of 0 marks a speed without one, and is no error. Dividing is not enough to tell:
  // 115200 / 14400 is exactly 8, yet 14400 is expected to store 0.
  const std::pair<uint32_t, uint16_t> cases[] = {
      {57600, 2}, {115200, 1}, {230400, 0}, {4000000, 0}, {14400, 0}, {115, 0}};
  for (const auto& [speed, divisor] : cases) {
    SCOPED_TRACE(speed);
    ComState = ComStateRecord();
    ASSERT_EQ(ComOpen(0, speed), 0);
    ASSERT_EQ(ComSetLine(0, 8), 0);
    EXPECT_EQ(ComState.Divisor, divisor);
    EXPECT_EQ(serial.settings.speed, static_cast<long>(speed));
    EXPECT_EQ(serial.settings.data_bits, 8);
    EXPECT_EQ(ComSpeedInUse(), speed);
    ComClose();
  }
  // When the line reports another speed than the one asked for, ComSpeedInUse gives the line's:
  // 9600 here, not 14400.
  serial.speed_in_use = 9600;
  ASSERT_EQ(ComOpen(0, 14400), 0);
  ASSERT_EQ(ComSetLine(0, 8), 0);
  EXPECT_EQ(ComSpeedInUse(), 9600u);
}

TEST_F(ComSetLineTest, ALineThatRefusesTheSettingsIsNoUart) {
  ASSERT_EQ(ComOpen(0, 2400), 0);
  serial.apply_result = false;
  // The arguments are good, so the result is 1, the same as for a port that is not open, and not
  // the 2 of a bad argument.
  EXPECT_EQ(ComSetLine(0, 8), 1);
}

TEST_F(ComSetLineTest, BadArgumentsComeBeforeTheUartTest) {
  EXPECT_EQ(ComSetLine(2, 8), 2);   // not open, but the argument is wrong first
  EXPECT_EQ(ComSetLine(0, 8), 1);   // not open
}

// --- sends

using ComSendTest = ComTest;

TEST_F(ComSendTest, EveryByteOfTheTextReachesTheLine) {
  Open();
  // The explicit length keeps the text from ending at its first NUL. Nine bytes are written out
  // and the tenth is the literal's own closing NUL, so the text also ends in one.
  const std::string text("A\0\r\n\x1b[2J\xff", 10);
  ComSendString(text);
  ComSendByte(12);
  ComSendByte(0);
  EXPECT_EQ(serial.sent, text + std::string("\x0c\0", 2));
}

TEST_F(ComSendTest, EmptyTextTestsTheCarrierAndSendsNothing) {
  Open();
  ComSendString("");
  EXPECT_EQ(serial.sent_count, 0u);
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { ComSendString(""); }), kHookStatus);
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(ComSendTest, NoCarrierEndsTheDoorBeforeAnyByte) {
  Open();
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { ComSendString("hello"); }), kHookStatus);
  EXPECT_EQ(ExpectEnd([] { ComSendByte('x'); }), kHookStatus);
  // Two, because the driver remembers no earlier loss: each send tests the carrier afresh and
  // calls the hook again.
  EXPECT_EQ(hook_calls, 2);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(ComSendTest, NotOpenSendsNothingAndTestsNoCarrier) {
  serial.carrier = false;
  ComSendString("before");
  ComSendByte('b');
  // Opening and setting the line must not test the carrier either: it is down here, and the hook
  // count is still 0 at the end.
  Open();
  serial.carrier = true;
  ComClose();
  serial.carrier = false;
  ComSendString("after");
  ComSendByte('a');
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(hook_calls, 0);
}

// Counts the driver's calls on the line, to see how often it asks for the
// carrier and how it hands a text over.
class CallCountingLine final : public RelayingSerialLine {
 public:
  using RelayingSerialLine::RelayingSerialLine;
  // Counted before it is relayed, so a call counts once however many bytes the line takes.
  size_t Write(const uint8_t* bytes, size_t count, int hold_ms) override {
    ++writes;
    return RelayingSerialLine::Write(bytes, count, hold_ms);
  }
  bool Carrier() override {
    ++carrier_tests;
    return RelayingSerialLine::Carrier();
  }
  int writes = 0;
  int carrier_tests = 0;
};

TEST_F(ComSendTest, OneCarrierTestAndOneWritePerText) {
  CallCountingLine counting(&serial);
  // Put in place before Open, so the driver's calls go through the counter from the start; serial
  // behind it still records the bytes.
  Sys.serial = &counting;
  Open();
  ComSendString("a whole line of text\r\n");
  EXPECT_EQ(counting.carrier_tests, 1);
  EXPECT_EQ(counting.writes, 1);
  ComSendString("");
  EXPECT_EQ(counting.carrier_tests, 2);
  // An empty text costs a carrier test but no write.
  EXPECT_EQ(counting.writes, 1);
  ComSendByte('x');
  EXPECT_EQ(counting.carrier_tests, 3);
  EXPECT_EQ(counting.writes, 2);
  serial.Receive("ab");
  ComRxEmpty();
  ComPeek();
  EXPECT_EQ(counting.carrier_tests, 3);
  ComReadByte();
  EXPECT_EQ(counting.carrier_tests, 4);
  EXPECT_EQ(serial.sent, "a whole line of text\r\nx");
  // Closed while the counter, a local of this test, is still alive. The ComClose in TearDown then
  // finds the port closed and leaves the line alone.
  ComClose();
}

// --- reads

using ComReadTest = ComTest;

TEST_F(ComReadTest, BytesComeInArrivalOrderThenMinusOne) {
  Open();
  serial.Receive("ab");
  serial.Receive("c");
  EXPECT_EQ(ComRxEmpty(), 0);
  EXPECT_EQ(ReadAll(), "abc");
  EXPECT_EQ(ComRxEmpty(), 1);
  EXPECT_EQ(ComReadByte(), -1);
  EXPECT_EQ(ComPeek(), 0);
}

TEST_F(ComReadTest, ANulByteIsReadAsZero) {
  Open();
  serial.Receive(std::string("\0\xff", 2));
  EXPECT_EQ(ComRxEmpty(), 0);
  EXPECT_EQ(ComPeek(), 0);   // the same as nothing waiting
  EXPECT_EQ(ComReadByte(), 0);
  // 255 and not -1: bytes come out unsigned, so 0xFF cannot be taken for an empty ring.
  EXPECT_EQ(ComPeek(), 255);
  EXPECT_EQ(ComReadByte(), 255);
  EXPECT_EQ(ComReadByte(), -1);
}

// Enter as telnet bridges (CR NUL) and many terminals (CR LF) send it is one
// key; a NUL or LF on its own is still a byte of its own.
TEST_F(ComReadTest, TheByteAfterACrIsPartOfTheSameEnter) {
  struct Case {
    const char* name;
    std::vector<std::string> batches;
    std::string read;
  };
  // A CR takes at most one NUL or LF with it, even when that byte comes in a later batch. In CR LF
  // LF NUL the first LF goes and the other two bytes stay; in CR CR LF the second CR is a key of
  // its own.
  const Case cases[] = {
      {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb"},
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"split over two batches", {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"two Enters", {std::string("\r\0\r\n", 4)}, "\r\r"},
      {"CR CR LF", {"\r\r\n"}, "\r\r"},
      {"a lone NUL stays", {std::string("a\0", 2)}, std::string("a\0", 2)},
      {"a lone LF stays", {"\n\n"}, "\n\n"},
      {"only the first byte after CR", {std::string("\r\n\n\0", 4)}, std::string("\r\n\0", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    for (const std::string& batch : c.batches) serial.Receive(batch);
    EXPECT_EQ(ReadAll(), c.read);
    ComClose();
  }
}

TEST_F(ComReadTest, ACtrlKBehindAnEnterFromATelnetBridgeShowsToPeek) {
  Open();
  serial.Receive(std::string("\r\0\x0b", 3));
  EXPECT_EQ(ComReadByte(), 13);
  // If the NUL were still in the ring, ComPeek would give 0, the same as nothing waiting, and the
  // Ctrl-K behind it would go unseen.
  EXPECT_EQ(ComPeek(), 11);
}

TEST_F(ComReadTest, DiscardingForgetsAPendingCr) {
  Open();
  serial.Receive("\r");
  ComDiscardInput();
  // With the CR forgotten, this NUL is a byte of its own; otherwise it would be dropped as the
  // tail of an Enter that was thrown away.
  serial.Receive(std::string("\0", 1));
  EXPECT_EQ(ReadAll(), std::string("\0", 1));
}

TEST_F(ComReadTest, NoCarrierEndsTheDoorEvenWithBytesWaiting) {
  Open();
  serial.Receive("xy");
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { ComReadByte(); }), kHookStatus);
  EXPECT_EQ(hook_calls, 1);
  // No byte was taken on the way out.
  EXPECT_EQ(ComPeek(), 'x');
}

TEST_F(ComReadTest, RxEmptyAndPeekDoNotTestTheCarrier) {
  Open();
  serial.Receive("k");
  serial.carrier = false;
  EXPECT_EQ(ComRxEmpty(), 0);
  EXPECT_EQ(ComPeek(), 'k');
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(ComReadTest, NotOpenReadsNothing) {
  EXPECT_EQ(ComReadByte(), -1);
  EXPECT_EQ(ComRxEmpty(), 1);
  EXPECT_EQ(ComPeek(), 0);
  Open();
  serial.Receive("z");
  ComClose();
  serial.carrier = false;
  EXPECT_EQ(ComReadByte(), -1);
  EXPECT_EQ(ComRxEmpty(), 1);
  EXPECT_EQ(ComPeek(), 0);
  EXPECT_EQ(hook_calls, 0);
}

// --- ComPeek and the local keyboard

using ComPeekTest = ComTest;

TEST_F(ComPeekTest, ALocalKeyComesFirstAndBothStay) {
  Open();
  serial.Receive("z");
  // The high byte is the scan code and the low byte the character, so 0x1E61 shows as 0x61, 'a'.
  keyboard.Push(0x1E61);   // 'a' with its scan code
  EXPECT_EQ(ComPeek(), 'a');
  EXPECT_EQ(ComPeek(), 'a');
  EXPECT_EQ(keyboard.keys.size(), 1u);
  // ComReadByte takes from the line only; the local key seen by ComPeek does not get in its way.
  EXPECT_EQ(ComReadByte(), 'z');
}

TEST_F(ComPeekTest, AKeyWithoutACharacterIsItsScanCodePlus256) {
  keyboard.PushScan(59);   // F1
  EXPECT_EQ(ComPeek(), 256 + 59);
  // ComPeek leaves the key where it is, so F1 must be removed by hand or it would still come
  // first.
  keyboard.keys.clear();
  keyboard.PushScan(103);   // Ctrl-F10
  EXPECT_EQ(ComPeek(), 256 + 103);
}

TEST_F(ComPeekTest, ALocalKeyShowsWhenThePortIsNotOpen) {
  keyboard.PushChar('q');
  EXPECT_EQ(ComPeek(), 'q');
}

// --- the ring behind the receive handler

using ComRingTest = ComTest;

TEST_F(ComRingTest, KeepsThe1199NewestWhenFull) {
  struct Case {
    size_t received;
    size_t batch;
  };
  // Covers a ring just full, one byte too many in one batch and byte by byte, uneven batches, and
  // a batch of 4096 that is larger than the ring by itself.
  const Case cases[] = {
      {1199, 1199}, {1200, 1200}, {1200, 1}, {1201, 7}, {5000, 4096}, {5000, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.received << " in batches of " << c.batch);
    ComState = ComStateRecord();
    Open();
    const std::string bytes = Pattern(c.received);
    for (size_t at = 0; at < bytes.size(); at += c.batch) serial.Receive(bytes.substr(at, c.batch));
    // The oldest bytes are the ones lost: of 1201 received, the first two are gone and reading
    // starts at offset 2.
    const size_t kept = std::min<size_t>(c.received, 1199);
    EXPECT_EQ(ReadAll(), bytes.substr(bytes.size() - kept));
    EXPECT_EQ(ComRxEmpty(), 1);
    ComClose();
  }
}

TEST_F(ComRingTest, DiscardInputEmptiesRingAndDevice) {
  Open();
  serial.Receive("tail of a transfer");
  ComDiscardInput();
  EXPECT_EQ(serial.discards, 1);
  EXPECT_EQ(ComRxEmpty(), 1);
  serial.Receive("Y");
  EXPECT_EQ(ComReadByte(), 'Y');
}

TEST_F(ComRingTest, TakingRacesNoReceivedByte) {
  // The handler runs on its own thread, as the receive thread calls it;
  // the main line takes bytes meanwhile and must see each one once, in order.
  Open();
  // Fewer than the 1199 the ring keeps, so nothing is overwritten even if the reader does not run
  // until all have arrived.
  const std::string bytes = Pattern(1000);
  std::thread receiver([&] {
    for (char b : bytes) {
      const uint8_t byte = static_cast<uint8_t>(b);
      ComReceiveHandler(&byte, 1);
    }
  });
  std::string got;
  while (got.size() < bytes.size()) {
    // Here -1 means only that no byte has come yet, so the loop tries again until it has the full
    // count.
    const int b = ComReadByte();
    if (b >= 0)
      got.push_back(static_cast<char>(b));
    else
      std::this_thread::yield();
  }
  receiver.join();
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(ComRxEmpty(), 1);
}

// --- the carrier-lost hook

using ComCarrierTest = ComTest;

TEST_F(ComCarrierTest, WithoutAHookTheProgramEnds) {
  Open();
  SetCarrierLostHook(nullptr);
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { ComReadByte(); }), 0);
}

TEST_F(ComCarrierTest, AHookThatReturnsStillEndsTheProgram) {
  Open();
  SetCarrierLostHook(ReturningHook);
  serial.carrier = false;
  // The driver does not rely on the hook to end the call: when it returns, the program ends with 0
  // and the byte is not sent.
  EXPECT_EQ(ExpectEnd([] { ComSendByte('x'); }), 0);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(ComCarrierTest, CheckOnAnOpenPortOnly) {
  serial.carrier = false;
  ComCheckCarrier();
  EXPECT_EQ(hook_calls, 0);
  serial.carrier = true;
  Open();
  ComCheckCarrier();
  EXPECT_EQ(hook_calls, 0);
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { ComCheckCarrier(); }), kHookStatus);
}

// --- ComClose

using ComCloseTest = ComTest;

TEST_F(ComCloseTest, ReleasesTheLineOnce) {
  ComClose();   // not open: nothing to release
  EXPECT_EQ(serial.closes, 0);
  Open();
  ComClose();
  EXPECT_EQ(serial.closes, 1);
  EXPECT_EQ(ComState.Installed, 0);
  ComClose();
  EXPECT_EQ(serial.closes, 1);
}

}  // namespace

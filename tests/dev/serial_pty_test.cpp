// The driver on the Linux line over a real pty: the receive thread calls
// ComReceiveHandler, as the interrupt would, and the test is the caller.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "dev/serial.h"
#include "platform/host_config.h"
#include "platform/linux/factories.h"
#include "tests/fakes/stub_serial_line.h"
#include "tests/fixtures/fake_platform_test.h"
#include "tests/platform/linux/pty_pair.h"

namespace {

// Counts what the receive thread handed to the driver's handler, so a test
// knows when a flood has been taken in full.
Delivered delivered;
class CountingLine final : public RelayingSerialLine {
 public:
  using RelayingSerialLine::RelayingSerialLine;
  bool Open(int port_index, Receiver receiver) override {
    return RelayingSerialLine::Open(
        port_index, [driver = std::move(receiver)](const uint8_t* bytes, size_t count) {
          driver(bytes, count);
          delivered.Add(bytes, count);
        });
  }
  int WakeFd() const override { return relayed()->WakeFd(); }
  void ClearWake() override { relayed()->ClearWake(); }
};

constexpr int kHookStatus = 7;
void EndingHook() { EndProgram(kHookStatus); }

class SerialPtyTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    ASSERT_TRUE(pty.ok());
    delivered.Clear();
    ComState = ComStateRecord();
    SetCarrierLostHook(EndingHook);
    HostConfig config;
    config.com[1] = pty.slave_path;
    real.reset(NewLinuxSerialLine(config));
    counting = std::make_unique<CountingLine>(real.get());
    Sys.serial = counting.get();
    ASSERT_EQ(ComOpen(1, 38400), 0);
    ASSERT_EQ(ComSetLine(0, 8), 0);
  }
  void TearDown() override {
    ComClose();
    SetCarrierLostHook(nullptr);
    FakePlatformTest::TearDown();
  }

  PtyPair pty;
  std::unique_ptr<SerialLine> real;
  std::unique_ptr<CountingLine> counting;
};

TEST_F(SerialPtyTest, BytesBothWays) {
  ComSendString("CONNECT\r\n");
  ComSendByte(7);
  EXPECT_EQ(pty.Receive(10), "CONNECT\r\n\x07");
  ASSERT_TRUE(pty.Send(std::string("y\0\r", 3)));
  ASSERT_TRUE(delivered.WaitTotal(3));
  EXPECT_EQ(ComPeek(), 'y');
  EXPECT_EQ(ComReadByte(), 'y');
  EXPECT_EQ(ComReadByte(), 0);
  EXPECT_EQ(ComReadByte(), '\r');
  EXPECT_EQ(ComReadByte(), -1);
}

TEST_F(SerialPtyTest, AFloodKeepsThe1199NewestBytes) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) % 256));
  ASSERT_TRUE(pty.Send(bytes));
  ASSERT_TRUE(delivered.WaitTotal(bytes.size()));
  std::string got;
  for (int b = ComReadByte(); b >= 0; b = ComReadByte()) got.push_back(static_cast<char>(b));
  EXPECT_EQ(got.size(), 1199u);
  EXPECT_TRUE(got == bytes.substr(bytes.size() - 1199));
}

// The receive thread notices a hang-up as it happens, a moment after the
// other end closes; the driver acts on what the line has seen.
bool LineSeesTheHangUp() {
  for (int waited = 0; waited < kPtyGuardMs; ++waited) {
    if (!Sys.serial->Carrier()) return true;
    usleep(1000);
  }
  return false;
}

TEST_F(SerialPtyTest, AHangUpEndsTheDoorAtTheNextRead) {
  ASSERT_TRUE(pty.Send("q"));
  ASSERT_TRUE(delivered.WaitTotal(1));
  pty.CloseMaster();
  ASSERT_TRUE(LineSeesTheHangUp());
  EXPECT_EQ(ComRxEmpty(), 0);
  EXPECT_EQ(ExpectEnd([] { ComReadByte(); }), kHookStatus);
}

TEST_F(SerialPtyTest, AHangUpEndsTheDoorAtTheNextSend) {
  pty.CloseMaster();
  ASSERT_TRUE(LineSeesTheHangUp());
  EXPECT_EQ(ExpectEnd([] { ComSendString("anyone there?"); }), kHookStatus);
}

TEST_F(SerialPtyTest, DiscardInputAfterAChildHadTheLine) {
  Sys.serial->PauseReceive();
  ASSERT_TRUE(pty.Send("ZMODEM tail"));
  ASSERT_TRUE(WaitReadable(pty.slave));
  Sys.serial->ResumeReceive();
  ComDiscardInput();
  ASSERT_TRUE(pty.Send("N"));
  // Whatever of the tail the thread took before the discard is gone with
  // the ring; only the caller's key after it arrives.
  std::string got;
  while (got.empty() || got.back() != 'N') {
    ASSERT_TRUE(WaitReadable(Sys.serial->WakeFd()));
    Sys.serial->ClearWake();
    for (int b = ComReadByte(); b >= 0; b = ComReadByte()) got.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(got, "N");
}

}  // namespace

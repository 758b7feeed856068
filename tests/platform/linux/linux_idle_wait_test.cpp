#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>

#include "platform/linux/factories.h"
#include "platform/linux/terminal_keyboard.h"
#include "platform/pc/key_decoder.h"
#include "tests/fakes/stub_serial_line.h"

namespace {

// A line whose receive thread has woken the main line: its wake-up is an
// eventfd, as on the real line.
class WakingLine final : public StubSerialLine {
 public:
  WakingLine() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakingLine() override { close(fd_); }
  int WakeFd() const override { return fd_; }
  void ClearWake() override {
    uint64_t n;
    if (read(fd_, &n, sizeof n) == sizeof n) ++cleared;
  }
  void Wake() {
    const uint64_t one = 1;
    ASSERT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  int cleared = 0;

 private:
  int fd_;
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

class LinuxIdleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keys_), 0);
    keyboard_.reset(NewTerminalKeyboardOn(keys_[0], false, NewLinuxClock()));
    wait_.reset(NewLinuxIdleWait(keyboard_.get(), &line_));
  }
  void TearDown() override {
    wait_.reset();
    keyboard_.reset();
    close(keys_[0]);
    if (keys_[1] >= 0) close(keys_[1]);
  }

  int keys_[2] = {-1, -1};
  WakingLine line_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<IdleWait> wait_;
};

// The long timeouts only matter when the wait is broken: then ctest's
// timeout, not an assertion on time, catches it.
TEST_F(LinuxIdleWaitTest, AReceivedByteEndsTheWaitAndItsWakeUpIsConsumed) {
  line_.Wake();
  wait_->Wait(60000);
  EXPECT_EQ(line_.cleared, 1);
  EXPECT_FALSE(Readable(line_.WakeFd())) << "the next wait sleeps again";
}

TEST_F(LinuxIdleWaitTest, AKeyEndsTheWaitAndTheKeyboardTakesItIn) {
  ASSERT_EQ(write(keys_[1], "x", 1), 1);
  wait_->Wait(60000);
  EXPECT_FALSE(Readable(keys_[0])) << "the byte is in the keyboard's queue, not on the descriptor";
  EXPECT_EQ(keyboard_->KeyWaiting(), 'x');
  EXPECT_EQ(line_.cleared, 0);
}

TEST_F(LinuxIdleWaitTest, AKeyboardWhoseTerminalHungUpIsLeftOutOfLaterWaits) {
  close(keys_[1]);
  keys_[1] = -1;
  wait_->Wait(60000);  // the hang-up wakes it once
  EXPECT_EQ(keyboard_->PollFd(), -1);
  line_.Wake();
  wait_->Wait(60000);
  EXPECT_EQ(line_.cleared, 1);
}

// Half an escape sequence becomes a lone ESC only with time: the keyboard
// tells the wait when, so a long wait still ends for it.
TEST_F(LinuxIdleWaitTest, HalfAnEscapeSequenceTellsWhenItsKeyIsDue) {
  EXPECT_EQ(keyboard_->KeyDueInMs(), -1);
  ASSERT_EQ(write(keys_[1], "\x1b", 1), 1);
  keyboard_->InputReady();
  EXPECT_EQ(keyboard_->KeyWaiting(), 0);
  EXPECT_GT(keyboard_->KeyDueInMs(), 0);
  EXPECT_LE(keyboard_->KeyDueInMs(), kLoneEscMs);
}

TEST(LinuxIdleWait, WorksWithNeitherKeyboardNorLine) {
  std::unique_ptr<IdleWait> wait(NewLinuxIdleWait(nullptr, nullptr));
  wait->Wait(1);
  std::unique_ptr<Keyboard> none(NewNullKeyboard());
  std::unique_ptr<IdleWait> wait2(NewLinuxIdleWait(none.get(), nullptr));
  wait2->Wait(1);
  EXPECT_EQ(none->KeyWaiting(), 0);
  EXPECT_EQ(none->PollFd(), -1);
}

}  // namespace

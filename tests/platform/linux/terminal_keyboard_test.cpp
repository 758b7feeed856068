/*
 * Types raw terminal bytes into the master end of a pseudo-terminal and checks which keystroke
 * words come out of a keyboard reading the slave end. KeyWaiting peeks and returns 0 when no key
 * is ready, while ReadKey takes the key off the queue. Time comes from a fake clock, so the wait
 * that tells a lone ESC from the start of a sequence is stepped by hand.
 */
#include "platform/linux/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/pc/key_decoder.h"
#include "tests/fakes/fake_platform.h"

namespace {

// The keyboard reads the slave end of a pty in raw mode, as it reads the
// sysop's terminal; the test types on the master end.
class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    keyboard_.reset(NewTerminalKeyboardOn(slave_, true, &clock_));
  }
  void TearDown() override {
    // The keyboard goes first because it works on slave_, which is closed below.
    keyboard_.reset();
    // The hang-up test closes the master itself and sets it to -1, so it is not closed twice here.
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits until the slave end has the bytes, so KeyWaiting sees them.
  void WaitReadable() {
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
  }

  int master_ = -1, slave_ = -1;
  FakeClock clock_;
  std::unique_ptr<Keyboard> keyboard_;
};

TEST_F(TerminalKeyboardTest, SequencesAndCharactersQueueAsKeystrokeWords) {
  Type("\x1b[21;5~a\x1bOB\r");
  EXPECT_EQ(keyboard_->ReadKey(), bios_key::kCtrlF10);
  EXPECT_EQ(keyboard_->ReadKey(), 'a');
  EXPECT_EQ(keyboard_->ReadKey(), bios_key::kDown);
  EXPECT_EQ(keyboard_->ReadKey(), bios_key::kEnter);
}

TEST_F(TerminalKeyboardTest, KeyWaitingLeavesTheKeyQueued) {
  Type("\x1b[15~");
  WaitReadable();
  EXPECT_EQ(keyboard_->KeyWaiting(), bios_key::kF5);
  EXPECT_EQ(keyboard_->KeyWaiting(), bios_key::kF5);
  EXPECT_EQ(keyboard_->ReadKey(), bios_key::kF5);
}

TEST_F(TerminalKeyboardTest, ASequenceSplitAcrossReadsIsOneKey) {
  Type("\x1b[1");
  WaitReadable();
  // The result is ignored: the call is there to make the keyboard take in "ESC [ 1", which must be
  // kept until "9~" completes it as "ESC [ 19 ~".
  keyboard_->KeyWaiting();  // reads the first half
  Type("9~");
  EXPECT_EQ(keyboard_->ReadKey(), bios_key::kF8);
}

TEST_F(TerminalKeyboardTest, ALoneEscBecomesTheEscKeyAfterTheWait) {
  Type("\x1b");
  WaitReadable();
  EXPECT_EQ(keyboard_->KeyWaiting(), 0);  // it may still start a sequence
  EXPECT_EQ(keyboard_->KeyDueInMs(), kLoneEscMs);
  clock_.AdvanceMs(kLoneEscMs - 1);
  EXPECT_EQ(keyboard_->KeyWaiting(), 0);
  EXPECT_EQ(keyboard_->KeyDueInMs(), 1);
  clock_.AdvanceMs(1);
  EXPECT_EQ(keyboard_->KeyWaiting(), bios_key::kEsc);
  EXPECT_EQ(keyboard_->ReadKey(), bios_key::kEsc);
}

TEST_F(TerminalKeyboardTest, AltAsEscAndALetterIsOneKeyWithoutACharacter) {
  Type("\x1bxy");
  // The high byte is the scan code and the low byte the character, which is zero here.
  EXPECT_EQ(keyboard_->ReadKey(), 0x2D00);   // Alt-X: no ESC, no "x"
  EXPECT_EQ(keyboard_->ReadKey(), 'y');
}

TEST_F(TerminalKeyboardTest, AWholePasteArrivesInOrder) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  Type(text);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(keyboard_->ReadKey(), 'a' + i % 26) << i;
}

TEST_F(TerminalKeyboardTest, Utf8FromTheTerminalBecomesCodePage437) {
  Type("\xc3\xa9");
  // The two bytes are U+00E9, e with acute, which code page 437 holds at 0x82.
  EXPECT_EQ(keyboard_->ReadKey(), 0x82);
}

TEST_F(TerminalKeyboardTest, AHungUpTerminalGivesNoKeysAndNoDescriptor) {
  EXPECT_EQ(keyboard_->PollFd(), slave_);
  // Closing the only master descriptor hangs up the slave.
  close(master_);
  master_ = -1;
  EXPECT_EQ(keyboard_->KeyWaiting(), 0);
  EXPECT_EQ(keyboard_->PollFd(), -1);
  EXPECT_EQ(keyboard_->ReadKey(), 0) << "a read does not wait for a key that cannot come";
}

}  // namespace

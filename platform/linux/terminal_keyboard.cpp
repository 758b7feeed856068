// The sysop's keys: bytes from the terminal, in raw mode, through the key
// decoder into a queue that plays the BIOS keyboard buffer.
#include "platform/linux/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/pc/key_decoder.h"
#include "platform/linux/factories.h"
#include "platform/linux/terminal_mode.h"

namespace {

class TerminalKeyboard final : public Keyboard {
 public:
  TerminalKeyboard(int fd, bool utf8, Clock* clock) : fd_(fd), utf8_(utf8), clock_(clock) {}

  uint16_t KeyWaiting() override {
    Pump();
    return keys_.empty() ? 0 : keys_.front();
  }

  uint16_t ReadKey() override {
    for (;;) {
      Pump();
      if (!keys_.empty()) {
        const uint16_t key = keys_.front();
        keys_.pop_front();
        return key;
      }
      // The terminal is gone: no key will ever come, and a door that waits
      // for one would hold the caller's line.  The empty word is no key.
      if (dead_) return 0;
      // With half a sequence read, wake when it may have become a lone ESC.
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, KeyDueInMs());
      next_look_ = 0;
    }
  }

  int PollFd() const override { return dead_ ? -1 : fd_; }

  void InputReady() override { next_look_ = 0; }

  int KeyDueInMs() const override {
    return pending_.empty() ? -1 : std::max(1, kLoneEscMs - QuietMs());
  }

 private:
  // The BIOS buffer holds 15 keys and beeps at the 16th; a terminal can
  // paste far more, so the queue is larger, but still bounded.
  static constexpr size_t kMaxQueued = 256;

  void Pump() {
    ReadAvailable();
    Decode();
  }

  // A long file display asks for keys several times a line; a look at the
  // terminal that found nothing is not repeated for a millisecond (on the
  // coarse clock, a few), so the caller's output pays neither a system call
  // nor an exact clock reading per line for the sysop's keys.  InputReady
  // (the idle wait saw the terminal readable) cancels the pause.
  static constexpr int64_t kLookPauseMs = 1;

  void ReadAvailable() {
    if (dead_) return;
    const int64_t now = clock_->CoarseMonotonicMs();
    if (now < next_look_) return;
    for (int rounds = 0; rounds < 16; ++rounds) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) {
        next_look_ = now + kLookPauseMs;
        return;
      }
      if (p.revents & POLLNVAL) {
        dead_ = true;
        return;
      }
      char buf[256];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        pending_.append(buf, static_cast<size_t>(n));
        last_byte_ = clock_->MonotonicMs();
        if (static_cast<size_t>(n) < sizeof buf) return;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        dead_ = true;  // end of file or EIO: the terminal hung up
        return;
      }
    }
  }

  void Decode() {
    while (!pending_.empty()) {
      const KeyDecode d = DecodeKey(pending_, QuietMs(), utf8_);
      if (d.kind == KeyDecode::kPartial) return;
      if (d.kind == KeyDecode::kComplete && keys_.size() < kMaxQueued) keys_.push_back(d.word);
      pending_.erase(0, std::max<size_t>(d.length, 1));
    }
  }

  int QuietMs() const {
    return static_cast<int>(std::min<int64_t>(clock_->MonotonicMs() - last_byte_, kLoneEscMs));
  }

  int fd_;
  bool utf8_;
  Clock* clock_;  // times the lone ESC and the pause between looks
  bool dead_ = false;
  std::string pending_;
  int64_t last_byte_ = 0;  // clock_->MonotonicMs() of the last byte read
  int64_t next_look_ = 0;
  std::deque<uint16_t> keys_;
};

// No terminal: no key ever arrives, and a read that does not wait for one
// gets the empty word.
class NullKeyboard final : public Keyboard {
 public:
  uint16_t KeyWaiting() override { return 0; }
  uint16_t ReadKey() override { return 0; }
};

}  // namespace

Keyboard* NewTerminalKeyboardOn(int fd, bool utf8, Clock* clock) {
  return new TerminalKeyboard(fd, utf8, clock);
}

Keyboard* NewTerminalKeyboard(Clock* clock) {
  IgnoreBreakSignals();
  TakeTerminal(STDIN_FILENO);
  return NewTerminalKeyboardOn(STDIN_FILENO, TerminalUtf8(), clock);
}

Keyboard* NewNullKeyboard() { return new NullKeyboard(); }

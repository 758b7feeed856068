// The sysop's console shared with the monitor's watchers: one display that
// draws on two, one keyboard that reads from two.
#include <algorithm>

#include "platform/linux/factories.h"

namespace {

class FanOutDisplay final : public Display {
 public:
  FanOutDisplay(Display* first, Display* second) : first_(first), second_(second) {}
  void ScreenChanged() override {
    first_->ScreenChanged();
    second_->ScreenChanged();
  }
  void Flush() override {
    first_->Flush();
    second_->Flush();
  }
  void Bell() override {
    first_->Bell();
    second_->Bell();
  }
  void Suspend() override {
    first_->Suspend();
    second_->Suspend();
  }
  void Resume() override {
    first_->Resume();
    second_->Resume();
  }

 private:
  Display* first_;
  Display* second_;
};

class MergedKeyboard final : public Keyboard {
 public:
  MergedKeyboard(Keyboard* first, Keyboard* second) : first_(first), second_(second) {}
  uint16_t KeyWaiting() override {
    const uint16_t word = first_->KeyWaiting();
    return word != 0 ? word : second_->KeyWaiting();
  }
  // The door reads a key once it has seen one waiting; with none on either
  // side this waits on the first, as a lone keyboard would.
  uint16_t ReadKey() override {
    if (first_->KeyWaiting() != 0) return first_->ReadKey();
    if (second_->KeyWaiting() != 0) return second_->ReadKey();
    return first_->ReadKey();
  }
  int PollFd() const override { return first_->PollFd(); }
  void InputReady() override { first_->InputReady(); }
  int KeyDueInMs() const override {
    const int first = first_->KeyDueInMs();
    const int second = second_->KeyDueInMs();
    if (first < 0) return second;
    return second < 0 ? first : std::min(first, second);
  }

 private:
  Keyboard* first_;
  Keyboard* second_;
};

}  // namespace

Display* NewFanOutDisplay(Display* first, Display* second) {
  return new FanOutDisplay(first, second);
}

Keyboard* NewMergedKeyboard(Keyboard* first, Keyboard* second) {
  return new MergedKeyboard(first, second);
}

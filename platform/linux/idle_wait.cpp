// The wait between two polls of the keyboard and the line: one epoll set
// with the terminal, the serial receive thread's wake-up, the line itself
// while the wait may read it, the monitor's wake-up and the stop signals, so
// a waiting door sleeps in the kernel and still answers a key or a byte at
// once.  The set is kept from wait to wait and changed only when one of its
// descriptors does; should the kernel refuse one, that wait is a poll().
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"

namespace {

enum Slot { kKey, kLine, kReceive, kMonitor, kStop, kSlots };

class LinuxIdleWait final : public IdleWait {
 public:
  LinuxIdleWait(Keyboard* keyboard, SerialLine* serial, Monitor* monitor)
      : keyboard_(keyboard),
        serial_(serial),
        monitor_(monitor),
        epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {
    watched_.fill(-1);
  }
  ~LinuxIdleWait() override {
    if (epoll_fd_ >= 0) close(epoll_fd_);
  }
  LinuxIdleWait(const LinuxIdleWait&) = delete;
  LinuxIdleWait& operator=(const LinuxIdleWait&) = delete;

  void Wait(int max_ms) override {
    std::array<int, kSlots> fds{};
    // Asked afresh each time: the keyboard gives up its descriptor when the
    // terminal hangs up, and the line has one only while it is open.
    fds[kKey] = keyboard_ != nullptr ? keyboard_->PollFd() : -1;
    fds[kLine] = serial_ != nullptr ? serial_->WakeFd() : -1;
    fds[kMonitor] = monitor_ != nullptr ? monitor_->WakeFd() : -1;
    // The line itself too, while it may be read here: a key then wakes this
    // wait at once, not after the receive thread has woken and signalled.
    fds[kReceive] = fds[kLine] >= 0 ? serial_->HoldReceive() : -1;
    // SIGTERM or SIGHUP: the wait returns at once, and the door ends after it.
    fds[kStop] = TerminationWakeFd();
    std::array<bool, kSlots> woke{};
    const int timeout = std::max(max_ms, 0);
    const int ready = Watch(fds) ? WaitInSet(timeout, &woke) : WaitInPoll(fds, timeout, &woke);
    // The line goes back to the receive thread whatever woke the wait, the
    // bytes that did first.  The thread's wake-up may stand for bytes it
    // left to the wait: a look costs nothing when there are none.
    if (fds[kReceive] >= 0) serial_->ReleaseReceive(woke[kReceive] || woke[kLine]);
    if (ready <= 0) return;
    // Take in what woke us, so that the next wait sleeps until something new
    // arrives instead of returning at once for bytes already seen.
    if (woke[kKey]) {
      keyboard_->InputReady();
      keyboard_->KeyWaiting();
    }
    if (woke[kLine]) serial_->ClearWake();
    if (woke[kMonitor]) monitor_->ClearWake();
  }

 private:
  // Brings the set in line with fds; false when it cannot hold them all.
  bool Watch(const std::array<int, kSlots>& fds) {
    if (epoll_fd_ < 0) return false;
    bool whole = true;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (watched_[slot] == fds[slot]) continue;
      if (watched_[slot] >= 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, watched_[slot], nullptr);
      watched_[slot] = -1;
      if (fds[slot] < 0) continue;
      epoll_event event{};
      // The line is watched as the receive thread watches it, as one of its
      // exclusive waiters: a key while the door waits wakes this wait only.
      event.events = slot == kReceive ? EPOLLIN | EPOLLEXCLUSIVE : EPOLLIN;
      event.data.u32 = static_cast<uint32_t>(slot);
      if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fds[slot], &event) == 0)
        watched_[slot] = fds[slot];
      else
        whole = false;
    }
    return whole;
  }

  int WaitInSet(int timeout, std::array<bool, kSlots>* woke) {
    epoll_event events[kSlots];
    const int ready = epoll_wait(epoll_fd_, events, kSlots, timeout);
    for (int i = 0; i < ready; ++i) (*woke)[events[i].data.u32] = true;
    return ready;
  }

  static int WaitInPoll(const std::array<int, kSlots>& fds, int timeout,
                        std::array<bool, kSlots>* woke) {
    pollfd p[kSlots];
    for (int slot = 0; slot < kSlots; ++slot) p[slot] = pollfd{fds[slot], POLLIN, 0};
    // poll() passes over the slots left at -1.
    const int ready = poll(p, kSlots, timeout);
    for (int slot = 0; slot < kSlots && ready > 0; ++slot) (*woke)[slot] = p[slot].revents != 0;
    return ready;
  }

  Keyboard* keyboard_;
  SerialLine* serial_;
  Monitor* monitor_;
  const int epoll_fd_;
  std::array<int, kSlots> watched_{};  // the descriptor in the set for each slot, or -1
};

}  // namespace

IdleWait* NewLinuxIdleWait(Keyboard* keyboard, SerialLine* serial, Monitor* monitor) {
  return new LinuxIdleWait(keyboard, serial, monitor);
}

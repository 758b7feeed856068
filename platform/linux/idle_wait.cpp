// The wait between two polls of the keyboard and the line: one poll() on the
// terminal, the serial receive thread's wake-up and the monitor's, so a
// waiting door sleeps in the kernel and still answers a key or a byte at once.
#include <poll.h>

#include <algorithm>

#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"

namespace {

class LinuxIdleWait final : public IdleWait {
 public:
  LinuxIdleWait(Keyboard* keyboard, SerialLine* serial, Monitor* monitor)
      : keyboard_(keyboard), serial_(serial), monitor_(monitor) {}

  void Wait(int max_ms) override {
    pollfd fds[5];
    int n = 0;
    int key_slot = -1, line_slot = -1, receive_slot = -1, monitor_slot = -1;
    // Asked afresh each time: the keyboard gives up its descriptor when the
    // terminal hangs up, and the line has one only while it is open.
    const int key_fd = keyboard_ != nullptr ? keyboard_->PollFd() : -1;
    const int line_fd = serial_ != nullptr ? serial_->WakeFd() : -1;
    const int monitor_fd = monitor_ != nullptr ? monitor_->WakeFd() : -1;
    // The line itself too, while it may be read here: a key then wakes this
    // wait at once, not after the receive thread has woken and signalled.
    const int receive_fd = line_fd >= 0 ? serial_->HoldReceive() : -1;
    if (key_fd >= 0) {
      key_slot = n;
      fds[n++] = pollfd{key_fd, POLLIN, 0};
    }
    if (line_fd >= 0) {
      line_slot = n;
      fds[n++] = pollfd{line_fd, POLLIN, 0};
    }
    if (receive_fd >= 0) {
      receive_slot = n;
      fds[n++] = pollfd{receive_fd, POLLIN, 0};
    }
    if (monitor_fd >= 0) {
      monitor_slot = n;
      fds[n++] = pollfd{monitor_fd, POLLIN, 0};
    }
    // SIGTERM or SIGHUP: the wait returns at once, and the door ends after it.
    const int stop_fd = TerminationWakeFd();
    if (stop_fd >= 0) fds[n++] = pollfd{stop_fd, POLLIN, 0};
    const int ready = poll(fds, static_cast<nfds_t>(n), std::max(max_ms, 0));
    // The line goes back to the receive thread whatever woke the wait, the
    // bytes that did first.
    const bool received = ready > 0 && receive_slot >= 0 && fds[receive_slot].revents != 0;
    if (receive_fd >= 0) serial_->ReleaseReceive(received);
    if (ready <= 0) return;
    // Take in what woke us, so that the next wait sleeps until something new
    // arrives instead of returning at once for bytes already seen.
    if (key_slot >= 0 && fds[key_slot].revents != 0) {
      keyboard_->InputReady();
      keyboard_->KeyWaiting();
    }
    if (line_slot >= 0 && fds[line_slot].revents != 0) serial_->ClearWake();
    if (monitor_slot >= 0 && fds[monitor_slot].revents != 0) monitor_->ClearWake();
  }

 private:
  Keyboard* keyboard_;
  SerialLine* serial_;
  Monitor* monitor_;
};

}  // namespace

IdleWait* NewLinuxIdleWait(Keyboard* keyboard, SerialLine* serial, Monitor* monitor) {
  return new LinuxIdleWait(keyboard, serial, monitor);
}

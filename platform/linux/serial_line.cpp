// The serial line on Linux: a termios device (a real port, a USB adapter or
// one end of a pty pair) with a receive thread in the role of the UART's
// receive interrupt.
//
// The thread sleeps in poll() on the device and on a control eventfd; when
// bytes arrive it drains everything the device holds, hands each batch to
// the driver's handler and signals the wake eventfd, so the door's idle wait
// returns at once.  Pausing (a child program has the line) goes through the
// control eventfd and a handshake, so that PauseReceive returns only when the
// thread is out of its read step and will not read again until resumed.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/failure_report.h"
#include "platform/linux/factories.h"
#include "platform/linux/serial_termios.h"
#include "platform/linux/termination_signals.h"

namespace {

// While CTS holds output back, test the carrier this often so that a caller
// who has gone does not hold the door in a send for ever.
constexpr int kWriteCarrierCheckMs = 1000;

void SignalEventFd(int fd) {
  const uint64_t one = 1;
  // Only fails when the counter is saturated, which still reads as signalled.
  [[maybe_unused]] ssize_t ignored = write(fd, &one, sizeof one);
}

void DrainEventFd(int fd) {
  uint64_t count;
  [[maybe_unused]] ssize_t ignored = read(fd, &count, sizeof count);
}

class LinuxSerialLine final : public SerialLine {
 public:
  explicit LinuxSerialLine(const HostConfig& config)
      : paths_{config.com[0], config.com[1]},
        wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        control_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  ~LinuxSerialLine() override {
    Close();
    if (wake_fd_ >= 0) close(wake_fd_);
    if (control_fd_ >= 0) close(control_fd_);
  }

  bool Open(int port_index, Receiver receiver) override;
  bool IsOpen() const override { return fd_ >= 0; }
  bool Apply(const LineSettings& settings) override;
  long SpeedInUse() const override { return speed_in_use_; }
  bool DrainOutput() override;
  void DiscardOutput() override;
  size_t Write(const uint8_t* bytes, size_t count, int hold_ms) override;
  bool Carrier() override;
  void PauseReceive() override;
  void ResumeReceive() override;
  void DiscardInput() override;
  void Close() override;
  int WakeFd() const override { return wake_fd_; }
  void ClearWake() override { DrainEventFd(wake_fd_); }
  std::string DevicePath() const override { return device_path_; }

 private:
  void ReceiveLoop();
  void ReceiveStep();
  void DrainDevice();
  bool Interrupted();
  void HangUp();
  bool WaitWritable(int hold_ms);

  const std::string paths_[2];
  const int wake_fd_;
  const int control_fd_;
  int fd_ = -1;
  bool modem_lines_ = false;
  long speed_ = 0;          // the speed the device runs at (0: not set yet)
  long speed_in_use_ = 0;   // a real port's speed when it lacks the one asked for
  std::string device_path_;
  Receiver receiver_ = nullptr;
  std::thread thread_;
  // The other end has gone (pty) or the device has (an unplugged adapter).
  std::atomic<bool> hung_up_{false};
  // The receive thread is not reading the line (a child program has it, or
  // it is stopped): it cannot see a hang-up then, so Carrier() asks.
  std::atomic<bool> not_watching_{true};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;      // guarded by mutex_
  bool paused_ = false;    // guarded by mutex_
  bool reading_ = false;   // guarded by mutex_: the thread is in its read step
};

bool LinuxSerialLine::Open(int port_index, Receiver receiver) {
  if (port_index < 0 || port_index > 1 || receiver == nullptr) return false;
  if (wake_fd_ < 0 || control_fd_ < 0) return false;
  Close();
  const std::string& path = paths_[port_index];
  // O_NONBLOCK: a real port without carrier would otherwise hold open() up
  // until DCD rises, and the receive thread drains until EAGAIN.
  const std::string port = "COM" + std::to_string(port_index + 1) + " (" + path + ")";
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    NoteFailure(port + ": " + std::strerror(errno));
    return false;
  }
  termios t;
  if (tcgetattr(fd, &t) != 0) {   // not a terminal at all
    NoteFailure(port + ": not a serial device or pty");
    close(fd);
    return false;
  }
  // A pty has no modem lines and refuses TIOCMGET.
  int lines = 0;
  modem_lines_ = ioctl(fd, TIOCMGET, &lines) == 0;
  MakeRawLine(&t, modem_lines_);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    NoteFailure(port + ": " + std::strerror(errno));
    close(fd);
    return false;
  }
  if (modem_lines_) {
    const int raise = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &raise);
  }
  fd_ = fd;
  device_path_ = path;
  receiver_ = receiver;
  hung_up_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    not_watching_ = paused_;
  }
  thread_ = std::thread(&LinuxSerialLine::ReceiveLoop, this);
  return true;
}

bool LinuxSerialLine::Apply(const LineSettings& settings) {
  if (fd_ < 0 || settings.speed <= 0) return false;
  termios t;
  if (tcgetattr(fd_, &t) != 0) return false;
  MakeRawLine(&t, modem_lines_);
  // A real port runs at the nearest lower speed it has.  A pty has no
  // speed of its own: whatever the drop file says is taken as given, and
  // its termios speed, which nothing reads, is the nearest one termios has.
  const long nearest = NearestLineSpeed(settings.speed);
  if (modem_lines_ && nearest == 0) return false;
  constexpr long kSlowestSpeed = 50;
  LineSettings framing = settings;
  framing.speed = nearest != 0 ? nearest : kSlowestSpeed;
  if (!SetLineFraming(&t, framing)) return false;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
  speed_ = modem_lines_ ? nearest : settings.speed;
  speed_in_use_ = modem_lines_ && nearest != settings.speed ? nearest : 0;
  return true;
}

bool LinuxSerialLine::DrainOutput() {
  // A pty has no transmitter: what was written is already with the other
  // end, and its queue is that reader's business.
  if (fd_ < 0 || !modem_lines_) return true;
  DrainSteps steps;
  steps.queued = [this] {
    int queued = 0;
    return ioctl(fd_, TIOCOUTQ, &queued) == 0 ? queued : -1;
  };
  steps.carrier = [this] { return Carrier(); };
  steps.stop = [] { return TerminationSignal() != 0; };
  steps.sleep_ms = [](int ms) {
    pollfd p = {TerminationWakeFd(), POLLIN, 0};
    if (p.fd >= 0)
      poll(&p, 1, ms);
    else
      poll(nullptr, 0, ms);
  };
  if (!DrainOutputQueue(steps, speed_)) return false;
  // The queue is empty; the UART's own FIFO holds a few bytes at most.
  if (TerminationSignal() == 0) tcdrain(fd_);
  return Carrier();
}

void LinuxSerialLine::DiscardOutput() {
  if (fd_ >= 0 && modem_lines_) tcflush(fd_, TCOFLUSH);
}

size_t LinuxSerialLine::Write(const uint8_t* bytes, size_t count, int hold_ms) {
  size_t done = 0;
  while (fd_ >= 0 && done < count) {
    const ssize_t n = write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable(hold_ms)) break;
    } else {
      // The device is gone (EIO after a hang-up).  What is left cannot be
      // sent; the carrier test of the next send or read ends the door.
      if (!modem_lines_) HangUp();
      break;
    }
  }
  return done;
}

// Waits for room in the device's output queue, at most hold_ms (-1: for
// ever); false when there is none by then or the line is gone.
bool LinuxSerialLine::WaitWritable(int hold_ms) {
  const int64_t deadline = hold_ms < 0 ? -1 : NewLinuxClock()->MonotonicMs() + hold_ms;
  for (;;) {
    // A caller who reads nothing (a stalled bridge, flow control held off)
    // must not keep the door from stopping when SIGTERM or SIGHUP comes: the
    // rest is not sent, and the door's next wait ends it.
    if (TerminationSignal() != 0) return false;
    int wait_ms = kWriteCarrierCheckMs;
    if (deadline >= 0) {
      const int64_t left = deadline - NewLinuxClock()->MonotonicMs();
      wait_ms = static_cast<int>(left < 0 ? 0 : left < wait_ms ? left : wait_ms);
    }
    pollfd p[2] = {{fd_, POLLOUT, 0}, {TerminationWakeFd(), POLLIN, 0}};
    const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && p[0].revents == 0) continue;   // the termination wake-up
    if (ready > 0) return (p[0].revents & POLLOUT) != 0 && (p[0].revents & (POLLERR | POLLNVAL)) == 0;
    if (ready == 0 && !Carrier()) return false;
    if (deadline >= 0 && NewLinuxClock()->MonotonicMs() >= deadline) return false;
  }
}

bool LinuxSerialLine::Carrier() {
  if (fd_ < 0 || hung_up_) return false;
  if (modem_lines_) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return false;
    return (lines & TIOCM_CAR) != 0;
  }
  // No modem lines: the carrier is the other end being open.  While the
  // thread reads the line it sees a hang-up as it happens (hung_up_), so a
  // send need not pay a poll() for it: on a long file display that poll
  // would cost as much as the send.  While the thread is paused, ask here.
  if (!not_watching_) return true;
  pollfd p = {fd_, 0, 0};
  const bool hung_up = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return !hung_up;
}

void LinuxSerialLine::PauseReceive() {
  std::unique_lock<std::mutex> lock(mutex_);
  paused_ = true;
  not_watching_ = true;
  SignalEventFd(control_fd_);   // out of poll(), if it is in it
  changed_.wait(lock, [this] { return !reading_; });
}

void LinuxSerialLine::ResumeReceive() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = false;
  not_watching_ = fd_ < 0 || stop_;
  changed_.notify_all();
}

void LinuxSerialLine::DiscardInput() {
  if (fd_ < 0) return;
  // The thread must not hold a batch read before the flush that it would
  // hand over after it: hold it out of its read step meanwhile.
  std::unique_lock<std::mutex> lock(mutex_);
  const bool was_paused = paused_;
  paused_ = true;
  not_watching_ = true;
  SignalEventFd(control_fd_);
  changed_.wait(lock, [this] { return !reading_; });
  tcflush(fd_, TCIFLUSH);
  paused_ = was_paused;
  not_watching_ = was_paused;
  changed_.notify_all();
}

void LinuxSerialLine::Close() {
  if (fd_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    not_watching_ = true;
    changed_.notify_all();
  }
  SignalEventFd(control_fd_);
  if (thread_.joinable()) thread_.join();
  DrainEventFd(control_fd_);
  // HUPCL is off, so the last close leaves DTR (and the call) up.
  close(fd_);
  fd_ = -1;
}

void LinuxSerialLine::ReceiveLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !paused_; });
    if (stop_) return;
    reading_ = true;
    lock.unlock();
    ReceiveStep();
    lock.lock();
    reading_ = false;
    changed_.notify_all();
  }
}

// One wait for the device or the control eventfd, and what follows from it.
void LinuxSerialLine::ReceiveStep() {
  // After a hang-up the device stays readable (EOF) for good; only the
  // control eventfd is worth waiting for then.
  const bool gone = hung_up_;
  pollfd fds[2] = {{control_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
  if (poll(fds, gone ? 1 : 2, -1) <= 0) return;
  if ((fds[0].revents & POLLIN) != 0) {
    // Pause or stop asked for: go back and look, before any read.
    DrainEventFd(control_fd_);
    return;
  }
  if (gone) return;
  if ((fds[1].revents & POLLIN) != 0)
    DrainDevice();
  else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    HangUp();
}

// Everything the device holds, batch by batch, into the driver's handler.
void LinuxSerialLine::DrainDevice() {
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      receiver_(buffer, static_cast<size_t>(n));
      SignalEventFd(wake_fd_);
      // A line that never falls silent must not hold off a pause or a
      // close; what is left stays in the device for later.
      if (Interrupted()) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // EOF or EIO: the other end of the pty has closed, or the device is gone.
    HangUp();
    return;
  }
}

bool LinuxSerialLine::Interrupted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_ || stop_;
}

void LinuxSerialLine::HangUp() {
  hung_up_ = true;
  SignalEventFd(wake_fd_);
}

}  // namespace

SerialLine* NewLinuxSerialLine(const HostConfig& config) { return new LinuxSerialLine(config); }

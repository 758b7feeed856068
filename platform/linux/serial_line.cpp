// The serial line on Linux: a termios device (a real port, a USB adapter or
// one end of a pty pair) that COM1 or COM2 stands for, or the one device
// that --line names.  The receive thread and the rest are the descriptor
// line's; this adds opening the device raw, its speed and framing, and DCD.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/failure_report.h"
#include "platform/linux/descriptor_line.h"
#include "platform/linux/factories.h"
#include "platform/linux/serial_termios.h"
#include "platform/linux/termination_signals.h"

namespace {

class LinuxSerialLine final : public DescriptorLine {
 public:
  LinuxSerialLine(const std::string& com1, const std::string& com2) : paths_{com1, com2} {}
  ~LinuxSerialLine() override { CloseBeforeDestruction(); }

  bool Apply(const LineSettings& settings) override;
  long SpeedInUse() const override { return speed_in_use_; }
  bool DrainOutput() override;
  void DiscardOutput() override;
  std::string DevicePath() const override { return device_path_; }
  bool IsSerialPort() const override { return true; }
  // A pty takes bytes as a socket does; a port with modem lines paces them.
  bool GathersSends() const override { return !modem_lines_; }

 protected:
  bool Attach(int port_index, int* in_fd, int* out_fd) override;
  void Detach(int in_fd, int out_fd) override;
  bool SignalCarrier(int fd) override;
  bool CarrierSeenByThread() const override { return !modem_lines_; }

 private:
  const std::string paths_[2];
  bool modem_lines_ = false;
  long speed_ = 0;          // the speed the device runs at (0: not set yet)
  long speed_in_use_ = 0;   // a real port's speed when it lacks the one asked for
  std::string device_path_;
};

bool LinuxSerialLine::Attach(int port_index, int* in_fd, int* out_fd) {
  if (port_index < 0 || port_index > 1) return false;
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
  device_path_ = path;
  *in_fd = fd;
  *out_fd = fd;
  return true;
}

bool LinuxSerialLine::Apply(const LineSettings& settings) {
  const int fd = InputFd();
  if (fd < 0 || settings.speed <= 0) return false;
  termios t;
  if (tcgetattr(fd, &t) != 0) return false;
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
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  speed_ = modem_lines_ ? nearest : settings.speed;
  speed_in_use_ = modem_lines_ && nearest != settings.speed ? nearest : 0;
  return true;
}

bool LinuxSerialLine::DrainOutput() {
  // A pty has no transmitter: what was written is already with the other
  // end, and its queue is that reader's business.
  const int fd = OutputFd();
  if (fd < 0 || !modem_lines_) return true;
  DrainSteps steps;
  steps.queued = [fd] {
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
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
  if (TerminationSignal() == 0) tcdrain(fd);
  return Carrier();
}

void LinuxSerialLine::DiscardOutput() {
  const int fd = OutputFd();
  if (fd >= 0 && modem_lines_) tcflush(fd, TCOFLUSH);
}

bool LinuxSerialLine::SignalCarrier(int fd) {
  // A pty has no DCD: the receive thread sees the other end go.
  if (!modem_lines_) return true;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return false;
  return (lines & TIOCM_CAR) != 0;
}

void LinuxSerialLine::Detach(int in_fd, int out_fd) {
  (void)out_fd;
  // HUPCL is off, so the last close leaves DTR (and the call) up.
  close(in_fd);
}

}  // namespace

SerialLine* NewLinuxSerialLine(const HostConfig& config) {
  return new LinuxSerialLine(config.com[0], config.com[1]);
}

SerialLine* NewDeviceLine(const std::string& device) { return new LinuxSerialLine(device, device); }

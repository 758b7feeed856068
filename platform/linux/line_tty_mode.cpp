#include "platform/linux/line_tty_mode.h"

#include "platform/linux/serial_termios.h"

void LineTtyMode::Take(int fd) {
  fd_ = -1;
  if (tcgetattr(fd, &saved_) != 0) return;
  termios t = saved_;
  // As on the serial line, but the speed, CLOCAL and flow control stay the
  // BBS's.
  MakeRawBytes(&t);
  if (tcsetattr(fd, TCSADRAIN, &t) == 0) fd_ = fd;
}

void LineTtyMode::GiveBack() {
  if (fd_ < 0) return;
  termios t = saved_;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tcsetattr(fd_, TCSADRAIN, &t);
  fd_ = -1;
}

#include "platform/linux/line_tty_mode.h"

void LineTtyMode::Take(int fd) {
  fd_ = -1;
  if (tcgetattr(fd, &saved_) != 0) return;
  termios t = saved_;
  cfmakeraw(&t);
  // As on the serial line: no parity marks, no XON/XOFF eating bytes 17
  // and 19, no hang-up on close.  The speed and flow control stay the BBS's.
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXOFF | IXANY | IXON);
  t.c_cflag |= CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSADRAIN, &t) == 0) fd_ = fd;
}

void LineTtyMode::GiveBack() {
  if (fd_ < 0) return;
  termios t = saved_;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tcsetattr(fd_, TCSADRAIN, &t);
  fd_ = -1;
}

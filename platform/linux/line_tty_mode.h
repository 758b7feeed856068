// A terminal that the BBS hands over as the caller's line (a pty that is the
// caller, a serial handle): raw while the door has it, given back as it was.
#pragma once

#include <termios.h>

class LineTtyMode {
 public:
  // Raw bytes both ways on fd when it is a terminal; nothing otherwise.
  void Take(int fd);
  // The mode it had, except that closing it never drops DTR (HUPCL off):
  // the BBS keeps the caller.
  void GiveBack();

 private:
  int fd_ = -1;
  termios saved_{};
};

// The caller on a descriptor the door inherited from the BBS (--line fd:N,
// or the handle of a DOOR32.SYS): a socket, or a tty such as a serial port.
// The BBS owns it: a terminal gets its mode back, and it is not closed.
// A BBS that hands the door its caller sends SIGHUP when the caller hangs
// up (some before they close the socket): that is a lost carrier.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/descriptor_line.h"
#include "platform/linux/factories.h"
#include "platform/linux/line_tty_mode.h"
#include "platform/linux/termination_signals.h"

namespace {

class InheritedLine final : public DescriptorLine {
 public:
  explicit InheritedLine(int fd) : fd_(fd) { TakeHangUpAsCallers(WakeFd()); }
  ~InheritedLine() override {
    CloseBeforeDestruction();
    TakeHangUpAsCallers(-1);  // the wake-up closes with the line
  }

 protected:
  bool Attach(int /*port_index*/, int* in_fd, int* out_fd) override {
    mode_.Take(fd_);
    *in_fd = fd_;
    *out_fd = fd_;
    return true;
  }
  void Detach(int /*in_fd*/, int /*out_fd*/) override { mode_.GiveBack(); }
  bool SignalCarrier(int /*fd*/) override { return !CallerHangUpSignalled(); }
  std::string LineName() const override { return "fd:" + std::to_string(fd_); }

 private:
  const int fd_;
  LineTtyMode mode_;
};

}  // namespace

SerialLine* NewInheritedLine(int fd, std::string* error) {
  const int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0) {
    *error = fd < 0 ? "no descriptor" : std::string("not an open descriptor: ") + std::strerror(errno);
    return nullptr;
  }
  if ((flags & O_ACCMODE) != O_RDWR) {
    *error = "not open for reading and writing";
    return nullptr;
  }
  // The door's child programs get it only when the door hands it to them.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return new InheritedLine(fd);
}

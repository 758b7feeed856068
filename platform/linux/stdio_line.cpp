// The caller on the door's own standard input and output: a pty that is the
// caller (the BBS runs the door on it), a socket, or a pair of pipes.  The
// BBS owns both: they are never closed, and a terminal gets its mode back.
// The caller is gone at EOF, at a hang-up, and when SIGHUP comes.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/descriptor_line.h"
#include "platform/linux/factories.h"
#include "platform/linux/line_tty_mode.h"
#include "platform/linux/termination_signals.h"

namespace {

bool SameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
         S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode);
}

class StdioLine final : public DescriptorLine {
 public:
  StdioLine() { TakeHangUpAsCallers(WakeFd()); }
  ~StdioLine() override {
    CloseBeforeDestruction();
    TakeHangUpAsCallers(-1);   // the wake-up closes with the line
  }

 protected:
  bool Attach(int /*port_index*/, int* in_fd, int* out_fd) override {
    input_mode_.Take(STDIN_FILENO);
    if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO)) output_mode_.Take(STDOUT_FILENO);
    *in_fd = STDIN_FILENO;
    *out_fd = STDOUT_FILENO;
    return true;
  }
  void Detach(int /*in_fd*/, int /*out_fd*/) override {
    input_mode_.GiveBack();
    output_mode_.GiveBack();
  }
  bool SignalCarrier(int /*fd*/) override { return !CallerHangUpSignalled(); }
  std::string LineName() const override { return "stdio"; }

 private:
  LineTtyMode input_mode_;
  LineTtyMode output_mode_;
};

}  // namespace

SerialLine* NewStdioLine() { return new StdioLine(); }

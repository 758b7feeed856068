// The one way the program ends: the sysop's terminal back in its normal
// mode, what stdio still holds written out, then _exit().  Not exit(): the
// serial receive thread may still be running, and it must not race the
// static destructors.
#include <unistd.h>

#include <cstdio>

#include <string>

#include "platform/failure_report.h"
#include "platform/linux/factories.h"

namespace {

class LinuxProgramEnd final : public ProgramEnd {
 public:
  LinuxProgramEnd(Display* display, Monitor* monitor) : display_(display), monitor_(monitor) {}

  [[noreturn]] void End(int status) override {
    // The last message (a farewell, "Lost Carrier!", an error) is drawn
    // before the terminal is handed back.
    if (display_ != nullptr) {
      display_->Flush();
      display_->Suspend();
    }
    // Watchers see the end; the node's socket goes with the door.
    if (monitor_ != nullptr) monitor_->Close();
    // What failed, for the BBS's log of the door's output and for the sysop
    // whose screen has just been given back: the full-screen view is gone.
    const std::string report = ExitReport();
    if (!report.empty()) std::fputs(report.c_str(), stderr);
    std::fflush(nullptr);
    _exit(status);
  }

 private:
  Display* display_;
  Monitor* monitor_;
};

}  // namespace

ProgramEnd* NewLinuxProgramEnd(Display* display, Monitor* monitor) {
  return new LinuxProgramEnd(display, monitor);
}

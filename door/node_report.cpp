#include "door/node_report.h"

#include <string>

#include "dev/console.h"
#include "door/door_state.h"
#include "door/failure.h"
#include "platform/failure_report.h"
#include "platform/services.h"

namespace {

// The last report made: a report is sent only when something in it changed.
NodeReport last;

void Send() {
  if (Sys.monitor != nullptr) Sys.monitor->Report(last);
}

}  // namespace

void ListenForWatchers() {
  const auto& d = DoorState;
  last = NodeReport{};
  last.node = d.NodeNumber;
  last.caller = d.UserName;
  last.speed = d.LocalMode != 0 ? "Local" : std::to_string(d.BaudRate);
  last.minutes_left = d.MinutesNow;
  // Node 0 is a node number the drop file did not vouch for: nothing to
  // name a socket after, and two such doors are not the same node.
  if (Sys.monitor == nullptr || d.NodeNumber <= 0) return;
  std::string error;
  switch (Sys.monitor->Listen(d.NodeNumber, &error)) {
    case Monitor::Start::kListening:
      break;
    case Monitor::Start::kNodeRunning:
      // The port is not open yet: the message stays on the sysop's screen.
      DoorState.LocalMode = 1;
      NoteFailure(error);
      StartupFailed("\r\n\r\nCould Not Start The Sysop's Monitor\r\n");
    case Monitor::Start::kNoPlace:
      // The monitor is an extra: the caller is served unwatched, and the
      // sysop reads why in the log and, once the terminal is back, on stderr.
      DiagnosticLine("monitor: not listening: " + error);
      AddExitReport("lumodisk: the monitor did not listen during this call: " + error);
      return;
  }
  Send();
}

void ReportMinutesLeft() {
  if (last.minutes_left == DoorState.MinutesNow) return;
  last.minutes_left = DoorState.MinutesNow;
  Send();
}

void ReportActivity(const std::string& activity) {
  if (last.activity == activity) return;
  last.activity = activity;
  Send();
}

ActivityScope::ActivityScope(const std::string& activity) : saved_(last.activity) {
  ReportActivity(activity);
}

ActivityScope::~ActivityScope() { ReportActivity(saved_); }

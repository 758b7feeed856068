#include "dev/termination.h"

#include <string>
#include <utility>

#include "platform/services.h"

namespace {

TerminationHook termination_hook = nullptr;

}  // namespace

void SetTerminationHook(TerminationHook hook) { termination_hook = std::move(hook); }

void CheckTermination() {
  const int signal = StopSignal();
  if (signal <= 0) return;
  DiagnosticLine("stopped by signal " + std::to_string(signal) +
                 (signal == 15 ? " (SIGTERM)" : signal == 1 ? " (SIGHUP)" : ""));
  if (termination_hook != nullptr) termination_hook();
  // No door library to end it properly (or a hook that came back): the
  // request still holds, and waiting on would only spin on the wake-up.
  EndProgram(1);
}

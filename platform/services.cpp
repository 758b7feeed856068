/*
 * Forwards calls to the services in the shared Sys record, each with a fallback while its pointer
 * is null.
 */
#include "platform/services.h"

#include <cstdlib>
#include <string>

Platform Sys;

void EndProgram(int status) {
  if (Sys.end != nullptr) Sys.end->End(status);
  // Reached only when Sys.end is null, as End never returns; _Exit skips atexit handlers and
  // static destructors.
  std::_Exit(status);
}

int StopSignal() { return Sys.stop != nullptr ? Sys.stop->Signal() : 0; }

void DiagnosticLine(const std::string& event) {
  if (Sys.log != nullptr) Sys.log->Line(event);
}

void SetDiagnosticNode(int node) {
  if (Sys.log != nullptr) Sys.log->SetNode(node);
}

std::string DiagnosticAccount() { return Sys.log != nullptr ? Sys.log->Account() : std::string(); }

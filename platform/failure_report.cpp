/*
 * Keeps a stack of contexts, the last noted cause and the exit report for the whole process. A
 * cause copies the context texts when it is noted, so it outlives their scopes. Nothing here
 * locks.
 */
#include "platform/failure_report.h"

#include <utility>
#include <vector>

namespace {

// One thread notes failures: the main line.  The receive thread never does.
std::vector<std::string>& Contexts() {
  // Never freed, so it stays usable in destructors that run at program exit.
  static auto* contexts = new std::vector<std::string>;
  return *contexts;
}

std::string& Cause() {
  static auto* cause = new std::string;
  return *cause;
}

std::string& Report() {
  static auto* report = new std::string;
  return *report;
}

}  // namespace

void NoteFailure(const std::string& cause) {
  std::string text = cause;
  const std::vector<std::string>& contexts = Contexts();
  if (!contexts.empty()) {
    text += " (";
    // Innermost first: contexts A then B give "cause (B; A)".
    for (size_t i = contexts.size(); i-- > 0;) {
      text += contexts[i];
      if (i > 0) text += "; ";
    }
    text += ")";
  }
  Cause() = std::move(text);
}

std::string FailureCause() { return Cause(); }

void ClearFailure() { Cause().clear(); }

FailureContext::FailureContext(std::string where) { Contexts().push_back(std::move(where)); }

// Removes the newest entry, so contexts must end in reverse order of their creation.
FailureContext::~FailureContext() { Contexts().pop_back(); }

void AddExitReport(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty()) Report() += line + "\n";
    line.clear();
  }
  // A last line without a line end still counts: "a\r\n\r\nb" adds "a\nb\n".
  if (!line.empty()) Report() += line + "\n";
}

std::string ExitReport() { return Report(); }

void ClearExitReport() { Report().clear(); }

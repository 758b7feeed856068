#include "door/failure.h"

#include "dev/console.h"
#include "door/gettime.h"
#include "platform/failure_report.h"
#include "platform/services.h"

namespace {

// A cause may quote a line of a file the BBS wrote; what reaches the screen
// and the log stays one line of text whatever that line held.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}

// The first line of a failure's text that says something.
std::string FirstLine(const std::string& text) {
  size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return "start-up failed";
  size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void ShowFailureCause(const std::string& text, const std::string& fallback) {
  std::string cause = FailureCause();
  if (cause.empty()) cause = fallback;
  const std::string line = "lumodisk: " + Printable(cause);
  const bool own_line = !text.empty() && text.back() == '\n';
  const std::string shown = (own_line ? "" : "\r\n") + line + "\r\n";
  LocalPrint(shown.data(), shown.size());
  AddExitReport(text);
  AddExitReport(line);
  DiagnosticLine("failed: " + FirstLine(text) + ": " + Printable(cause));
}

void StartupFailed(const std::string& text, int delay_seconds) {
  DoorPrint(text);
  ShowFailureCause(text, "start-up failed");
  if (delay_seconds > 0) Delay(static_cast<int16_t>(delay_seconds));
  EndProgram(1);
}

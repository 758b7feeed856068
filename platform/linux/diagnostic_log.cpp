#include "platform/diagnostic_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/guarded_open.h"
#include "platform/log_text.h"
#include "platform/services.h"

namespace {

int g_fd = -1;
int g_node = -1;

std::string Stamp() {
  if (Sys.clock == nullptr) return "----------- --:--:--";
  const LocalDateTime t = Sys.clock->Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

}  // namespace

bool OpenDiagnosticLog(const std::string& host_path, std::string* error) {
  CloseDiagnosticLog();
  if (host_path.empty()) return true;
  std::string why;
  g_fd = OpenGuarded(host_path, O_WRONLY | O_CREAT | O_APPEND, 0644, &why);
  if (g_fd >= 0) return true;
  *error = "LOG " + (why.empty() ? host_path + ": " + std::strerror(errno) : why);
  return false;
}

void CloseDiagnosticLog() {
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  g_node = -1;
}

void SetDiagnosticNode(int node) { g_node = node; }

void DiagnosticLine(const std::string& event) {
  if (g_fd < 0) return;
  const std::string node = g_node < 0 ? "-" : std::to_string(g_node);
  const std::string line = Stamp() + " node " + node + ": " + OneLogLine(event) + "\n";
  ssize_t n;
  do {
    n = write(g_fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
}

std::string DiagnosticAccount() {
  const uid_t uid = geteuid();
  std::string number = "uid " + std::to_string(uid);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

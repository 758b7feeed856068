// HOST.CNF's LOG on Linux: opened for appending and written a whole line
// with one write(), so the nodes of a BBS can share one file.  Times come
// from the clock seam (Sys.clock), which main() fills after the log opens.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/guarded_open.h"
#include "platform/linux/factories.h"
#include "platform/log_text.h"
#include "platform/services.h"

namespace {

// Until Sys.clock is set, dashes stand in for the date and time, so an event logged that early is
// still written.
std::string Stamp() {
  if (Sys.clock == nullptr) return "----------- --:--:--";
  const LocalDateTime t = Sys.clock->Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

class LinuxDiagnosticLog final : public DiagnosticLog {
 public:
  explicit LinuxDiagnosticLog(int fd) : fd_(fd) {}
  ~LinuxDiagnosticLog() override {
    if (fd_ >= 0) close(fd_);
  }
  LinuxDiagnosticLog(const LinuxDiagnosticLog&) = delete;
  LinuxDiagnosticLog& operator=(const LinuxDiagnosticLog&) = delete;

  void SetNode(int node) override { node_ = node; }

  // With no descriptor the event is dropped before any text is built. A write that fails for a
  // reason other than a signal loses the line, and the caller is not told.
  void Line(const std::string& event) override {
    if (fd_ < 0) return;
    // A node below 0, as before SetNode, shows as "-"; node 3 gives " node 3: ".
    const std::string node = node_ < 0 ? "-" : std::to_string(node_);
    const std::string line = Stamp() + " node " + node + ": " + OneLogLine(event) + "\n";
    ssize_t n;
    // EINTR means that no byte was written, so repeating the whole line cannot double part of it.
    do {
      n = write(fd_, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
  }

  std::string Account() const override {
    const uid_t uid = geteuid();
    std::string number = "uid " + std::to_string(uid);
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown uid can return 0 with found left null, so both are tested. The name found points
    // into buffer, hence the copy returned.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
      return number;
    return std::string(found->pw_name) + " (" + number + ")";
  }

 private:
  int fd_;
  int node_ = -1;
};

}  // namespace

DiagnosticLog* NewLinuxDiagnosticLog(const std::string& host_path, std::string* error) {
  if (host_path.empty()) return new LinuxDiagnosticLog(-1);
  std::string why;
  const int fd = OpenGuarded(host_path, O_WRONLY | O_CREAT | O_APPEND, 0644, &why);
  // When why is empty the message relies on errno, so nothing that may change it belongs between
  // here and the open.
  if (fd >= 0) return new LinuxDiagnosticLog(fd);
  *error = "LOG " + (why.empty() ? host_path + ": " + std::strerror(errno) : why);
  return nullptr;
}

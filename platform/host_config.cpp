// HOST.CNF: the drive map, the ports, the shell, the tape, the speaker and
// the monitor's folder.
#include "platform/host_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/dos/dos_files.h"

HostConfig Host;

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A path without its doubled or trailing "/", but "/" itself kept.
std::string CleanPath(const std::string& value) { return DosCleanHostPath(value); }

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDriveName(const std::string& name) {
  return name.size() == 2 && name[1] == ':' && name[0] >= 'A' && name[0] <= 'Z';
}

// MONITOR = OFF or the folder of the nodes' sockets.
std::string StoreMonitor(const std::string& value, HostConfig* config) {
  if (Upper(value) == "OFF") {
    config->monitor_on = false;
    config->monitor_dir.clear();
  } else if (value[0] != '/') {
    return "MONITOR must be off or an absolute path";
  } else {
    config->monitor_on = true;
    config->monitor_dir = CleanPath(value);
  }
  return std::string();
}

// BOARD = a name that nodes of one board share: printable, one line of the
// node list.
constexpr size_t kMaxBoardName = 64;

std::string StoreBoard(const std::string& value, HostConfig* config) {
  if (value.size() > kMaxBoardName)
    return "BOARD must be at most " + std::to_string(kMaxBoardName) + " characters";
  for (unsigned char c : value)
    if (c < 32 || c == 127) return "BOARD must be printable";
  config->board = value;
  return std::string();
}

// NAME = yes, no or auto.
std::string StoreSwitch(const std::string& name, const std::string& value, HostSwitch* out) {
  const std::string mode = Upper(value);
  if (mode != "YES" && mode != "NO" && mode != "AUTO") return name + " must be yes, no or auto";
  *out = mode == "YES" ? HostSwitch::kYes : mode == "NO" ? HostSwitch::kNo : HostSwitch::kAuto;
  return std::string();
}

std::string StoreZmodemEscape(const std::string& value, HostConfig* config) {
  const std::string mode = Upper(value);
  if (mode != "YES" && mode != "NO") return "ZMODEM_ESCAPE must be yes or no";
  config->zmodem_escape = mode == "YES";
  return std::string();
}

// Stores the value of a known NAME; "" when done, else what is wrong.
std::string StoreSetting(const std::string& name, const std::string& value, HostConfig* config) {
  if (IsDriveName(name)) {
    if (value[0] != '/') return "the directory of " + name + " must be an absolute path";
    if (!IsDirectory(value)) return "no directory " + value;
    config->drive[name[0] - 'A'] = CleanPath(value);
  } else if (name == "COM1" || name == "COM2") {
    if (value[0] != '/') return "the device of " + name + " must be an absolute path";
    config->com[name[3] - '1'] = value;
  } else if (name == "SHELL") {
    config->shell = value;
  } else if (name == "TAPE") {
    config->tape = value;
  } else if (name == "MONITOR") {
    return StoreMonitor(value, config);
  } else if (name == "BOARD") {
    return StoreBoard(value, config);
  } else if (name == "LOG") {
    // Relative to HOST.CNF's folder, which ReadHostConfig puts in front.
    if (value.back() == '/') return "LOG names a file, not a folder";
    config->log = value;
  } else if (name == "SYSOP") {
    config->sysop = value;   // a name, kept as written
  } else if (name == "ZMODEM_ESCAPE") {
    return StoreZmodemEscape(value, config);
  } else if (name == "TELNET") {
    return StoreSwitch(name, value, &config->telnet);
  } else {
    std::string mode = Upper(value);
    if (mode != "AUTO" && mode != "OFF") return "SPEAKER must be auto or off";
    config->speaker_on = mode == "AUTO";
  }
  return std::string();
}

// Takes one NAME = VALUE line into *config; "" when done, else what is wrong.
std::string TakeSetting(const std::string& line, HostConfig* config) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return "expected NAME = VALUE";
  std::string name = Upper(Trim(line.substr(0, eq)));
  std::string value = Trim(line.substr(eq + 1));
  if (name.empty()) return "no name before \"=\"";

  bool known = IsDriveName(name) || name == "COM1" || name == "COM2" || name == "SHELL" ||
               name == "TAPE" || name == "SPEAKER" || name == "MONITOR" || name == "LOG" ||
               name == "BOARD" || name == "SYSOP" || name == "ZMODEM_ESCAPE" || name == "TELNET";
  if (!known) return "unknown name " + name;
  if (value.empty()) return "no value for " + name;
  return StoreSetting(name, value, config);
}

// 0 and the bytes of the file, or the errno that kept them.
int ReadWhole(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return EISDIR;
  }
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return err;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return 0;
}

}  // namespace

bool ReadHostConfig(const std::string& file, HostConfig* out, std::string* error) {
  std::string path = DosFindHostFile(file);
  if (path.empty()) {
    out->path.clear();
    return true;
  }
  std::string text;
  if (int err = ReadWhole(path, &text)) {
    *error = "HOST.CNF: cannot be read: " + std::string(std::strerror(err));
    return false;
  }
  std::istringstream in(text);

  // Settings go into a copy: a bad file leaves *out as it was.
  HostConfig config = *out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string setting = Trim(line);
    if (setting.empty() || setting[0] == ';' || setting[0] == '#') continue;
    std::string wrong = TakeSetting(setting, &config);
    if (!wrong.empty()) {
      *error = "HOST.CNF line " + std::to_string(number) + ": " + line + ": " + wrong;
      return false;
    }
  }
  config.path = std::filesystem::absolute(path).lexically_normal().string();
  if (!config.log.empty() && config.log[0] != '/') {
    config.log = (std::filesystem::path(config.path).parent_path() / config.log).lexically_normal().string();
  }
  *out = config;
  return true;
}

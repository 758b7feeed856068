#include "platform/linux/monitor_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::vector<std::string> MonitorFolders(const HostConfig& config) {
  if (!config.monitor_on) return {};
  if (!config.monitor_dir.empty()) return {config.monitor_dir};
  return {"/run/lumodisk", "/tmp/lumodisk-" + std::to_string(getuid())};
}

std::string PrepareMonitorFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0770) == 0) {
    // The umask may have taken bits away: the sysop's group needs them.
    if (chmod(dir.c_str(), 0770) != 0) return std::strerror(errno);
  } else if (errno != EEXIST) {
    return std::strerror(errno);
  }
  // Not stat: a link planted where the folder should be is not followed.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  // Whoever owns the folder can put a socket of theirs in the door's place.
  if (st.st_uid != getuid() && st.st_uid != 0) return "the folder belongs to another user";
  if (st.st_mode & S_IWOTH) return "anybody may write in the folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return std::string();
}

std::string NodeSocketPath(const std::string& dir, int node) {
  return dir + "/node" + std::to_string(node) + ".sock";
}

std::string NodeLockPath(const std::string& dir, int node) {
  return dir + "/node" + std::to_string(node) + ".lock";
}

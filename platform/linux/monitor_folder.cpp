#include "platform/linux/monitor_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kTmpPrefix[] = "/tmp/lumodisk-";
// Enough of a board's name to know it by in a listing of the folder; the
// check beside it tells boards of one last word apart.
constexpr size_t kPlaceWordMax = 24;

bool PlaceChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// FNV-1a: a stable check of the name, the same in every door and watcher.
uint32_t NameCheck(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

std::vector<std::string> MonitorFolders(const HostConfig& config) {
  if (!config.monitor_on) return {};
  if (!config.monitor_dir.empty()) return {config.monitor_dir};
  std::vector<std::string> folders = {"/run/lumodisk"};
  // The user's own runtime folder: nobody else may create or write in it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (getuid() != 0 && runtime != nullptr && runtime[0] == '/')
    folders.push_back(std::string(runtime) + "/lumodisk");
  folders.push_back(kTmpPrefix + std::to_string(getuid()));
  return folders;
}

std::vector<std::string> WatchedFolders(const HostConfig& config) {
  std::vector<std::string> folders = MonitorFolders(config);
  if (folders.empty() || !config.monitor_dir.empty()) return folders;
  DIR* d = opendir("/tmp");
  if (d == nullptr) return folders;
  std::vector<std::string> others;
  while (dirent* e = readdir(d)) {
    const std::string path = std::string("/tmp/") + e->d_name;
    if (FolderUser(path) >= 0 && std::find(folders.begin(), folders.end(), path) == folders.end())
      others.push_back(path);
  }
  closedir(d);
  std::sort(others.begin(), others.end());
  folders.insert(folders.end(), others.begin(), others.end());
  return folders;
}

long FolderUser(const std::string& dir) {
  const size_t prefix = sizeof kTmpPrefix - 1;
  if (dir.size() <= prefix || dir.size() > prefix + 10 || dir.compare(0, prefix, kTmpPrefix) != 0)
    return -1;
  const std::string digits = dir.substr(prefix);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(digits.c_str(), nullptr, 10);
}

std::string BoardPlace(const std::string& board) {
  std::string trimmed = board;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  std::string word;
  for (char c : slash == std::string::npos ? trimmed : trimmed.substr(slash + 1)) {
    if (word.size() == kPlaceWordMax) break;
    word.push_back(PlaceChar(c) ? c : '_');
  }
  if (word.empty() || word[0] == '.') word.insert(word.begin(), 'b');
  char check[16];
  std::snprintf(check, sizeof check, "-%08x", NameCheck(board));
  return word + check;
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
  if (S_ISLNK(st.st_mode)) return "a link, not a folder: refused";
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  // Whoever owns the folder can put a socket of theirs in the door's place.
  if (st.st_uid != getuid() && st.st_uid != 0) return "the folder belongs to another user";
  if (st.st_mode & S_IWOTH) return "anybody may write in the folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return std::string();
}

std::string TrustedFolder(const std::string& dir, uid_t door_uid, bool made_by_door) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + ": not a folder";
  if (st.st_mode & S_IWOTH) return dir + ": anybody may write in the folder";
  if (st.st_uid != door_uid && (st.st_uid != 0 || (made_by_door && door_uid != 0)))
    return dir + ": the folder is not the door's user's";
  const long meant_for = FolderUser(dir);
  if (meant_for >= 0 && door_uid != 0 && static_cast<long>(door_uid) != meant_for)
    return dir + ": the door is not of user " + std::to_string(meant_for);
  if (meant_for >= 0 && st.st_uid != 0 && static_cast<long>(st.st_uid) != meant_for)
    return dir + ": the folder is not user " + std::to_string(meant_for) + "'s";
  return std::string();
}

std::string NodeSocketPath(const std::string& dir, int node) {
  return dir + "/node" + std::to_string(node) + ".sock";
}

std::string NodeLockPath(const std::string& dir, int node) {
  return dir + "/node" + std::to_string(node) + ".lock";
}

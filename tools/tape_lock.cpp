#include "tools/tape_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Read-only is enough for flock, so any node's user can lock the lock file
// that another node's user made.  It is opened without O_CREAT when it is
// there: in a sticky directory the kernel refuses O_CREAT on another user's
// file.
int OpenLockFile(const std::string& path) {
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

}  // namespace

TapeLock::~TapeLock() { Release(); }

std::string TapeLock::LockPathFor(const std::string& tape, bool is_device) {
  if (!is_device) return tape;
  std::string name = "eztape";
  for (char c : tape) name += (c == '/') ? '_' : c;
  struct stat st;
  const char* dir = (stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) ? "/run/lock" : "/tmp";
  return std::string(dir) + "/" + name + ".lock";
}

bool TapeLock::Acquire(const std::string& tape, bool is_device,
                       const std::function<void()>& on_wait, std::string* error) {
  Release();
  std::string path = LockPathFor(tape, is_device);
  fd_ = is_device ? OpenLockFile(path) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot open " + path + " to lock the tape: " + std::strerror(errno);
    return false;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) {
    *error = "cannot lock " + path + ": " + std::strerror(errno);
    Release();
    return false;
  }
  if (on_wait) on_wait();
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      *error = "cannot lock " + path + ": " + std::strerror(errno);
      Release();
      return false;
    }
  }
  return true;
}

void TapeLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

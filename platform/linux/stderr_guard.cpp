// A BBS that runs the door on the caller's pty gives it that pty as stderr
// too: whatever the door says to the sysop there (paths, causes) would be on
// the caller's screen.  The sysop's messages then go to the diagnostic log
// and the exit status only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/factories.h"

namespace {

// The same terminal, socket or pipe, whichever descriptors lead to it.
bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool KeepStderrOffLine(int line_fd) {
  // The line itself on fd 2 leaves nothing to point stderr at instead.
  if (line_fd == STDERR_FILENO) return true;
  if (line_fd < 0 || !SameFile(line_fd, STDERR_FILENO)) return false;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return false;
  dup2(null_fd, STDERR_FILENO);  // dup2 clears close-on-exec on the copy
  close(null_fd);
  return true;
}

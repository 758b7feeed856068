// A test's caller who writes without reading: how much of a flood a line
// takes before it reads no further.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>

// Sends what it can of bytes without blocking; stops when the other end
// has taken nothing for half a second (only a guard: the count is what
// tells).
inline size_t SendWhatIsTaken(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, 500) != 1) break;
  }
  return done;
}

/* The limit for echo latency: a bare poll()-based echo on a pty (a path) or
   on an inherited descriptor ("fd:N", a socket). */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = strncmp(argv[1], "fd:", 3) == 0 ? atoi(argv[1] + 3) : open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) return 1;
  struct termios t;
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  unsigned char buf[256];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 50) < 0) return 1;
    if (p.revents & POLLHUP) return 0;
    if (p.revents & POLLIN) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return 0;
      if (write(fd, buf, (size_t)n) != n) return 1;
    }
  }
}

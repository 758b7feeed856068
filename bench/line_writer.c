/* The limit for file display: the file written one line per write() to a
   pty (a path) or to an inherited descriptor ("fd:N", a socket). */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int fd = strncmp(argv[1], "fd:", 3) == 0 ? atoi(argv[1] + 3) : open(argv[1], O_RDWR | O_NOCTTY);
  FILE* in = fopen(argv[2], "rb");
  if (fd < 0 || !in) return 1;
  struct termios t;
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  char line[4096];
  size_t n = 0;
  int c;
  while ((c = fgetc(in)) != EOF) {
    line[n++] = (char)c;
    if (c == '\n' || n == sizeof line) {
      if (write(fd, line, n) != (ssize_t)n) return 1;
      n = 0;
    }
  }
  if (n && write(fd, line, n) != (ssize_t)n) return 1;
  if (write(fd, "==END-OF-LINES==", 16) != 16) return 1;
  if (isatty(fd)) tcdrain(fd);
  sleep(1);
  return 0;
}

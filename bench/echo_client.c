/* The caller's side of the echo benchmark, the same for the door and for the
   bare echo that is its limit: types "A" and waits for it to come back, then
   a backspace and its echo, COUNT times with a 2 ms pause between keys, and
   prints the p50 and p99 of the "A" round trips in microseconds.
   Usage: echo_client (PATH | fd:N) COUNT   (a pty's master side or a socket) */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* Reads until the byte comes back; 0 when it did, -1 on an error or after
   10 s without it. */
static int await_byte(int fd, unsigned char want) {
  unsigned char buf[4096];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return -1;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return -1;
    if (memchr(buf, want, (size_t)n) != NULL) return 0;
  }
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int fd = strncmp(argv[1], "fd:", 3) == 0 ? atoi(argv[1] + 3) : open(argv[1], O_RDWR | O_NOCTTY);
  int count = atoi(argv[2]);
  if (fd < 0 || count <= 0) return 2;
  double* samples = malloc(sizeof(double) * (size_t)count);
  if (samples == NULL) return 1;
  struct timespec pause = {0, 2000000};
  for (int i = 0; i < count; ++i) {
    double t0 = now_us();
    if (write(fd, "A", 1) != 1 || await_byte(fd, 'A') != 0) return 1;
    samples[i] = now_us() - t0;
    if (write(fd, "\b", 1) != 1 || await_byte(fd, '\b') != 0) return 1;
    nanosleep(&pause, NULL);
  }
  qsort(samples, (size_t)count, sizeof(double), by_value);
  printf("%.1f %.1f\n", samples[count / 2], samples[(int)(count * 0.99)]);
  return 0;
}

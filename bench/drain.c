/* The caller's end of one line in the many-nodes figures: reads standard
   input as fast as it comes until a marker has arrived, then prints the
   bytes read and the CLOCK_MONOTONIC seconds of the first byte and of the
   marker, so that every door's line and every bare writer's line is read
   by the same small program. */
#define _GNU_SOURCE
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* marker = argv[1];
  const size_t m = strlen(marker);
  static char buffer[1 << 16];
  char joint[256];   /* the last m - 1 bytes read, then the start of a read */
  size_t kept = 0;
  long long total = 0;
  double first = 0;
  if (m == 0 || 2 * m > sizeof joint) return 2;
  for (;;) {
    ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) return 1;
    size_t n = (size_t)got;
    if (total == 0) first = now();
    total += got;
    /* A marker across two reads shows in the joint. */
    size_t head = n < m - 1 ? n : m - 1;
    memcpy(joint + kept, buffer, head);
    if (memmem(joint, kept + head, marker, m) != NULL || memmem(buffer, n, marker, m) != NULL)
      break;
    if (n >= m - 1) {
      memcpy(joint, buffer + n - (m - 1), m - 1);
      kept = m - 1;
    } else {
      size_t all = kept + n;
      size_t drop = all > m - 1 ? all - (m - 1) : 0;
      memmove(joint, joint + drop, all - drop);
      kept = all - drop;
    }
  }
  printf("%lld %.6f %.6f\n", total, first, now());
  return 0;
}

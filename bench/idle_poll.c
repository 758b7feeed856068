/* The limit for an idle door: a process blocked in poll() with a 50 ms timeout. */
#include <poll.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 10;
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    poll(NULL, 0, 50);
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < seconds);
  return 0;
}

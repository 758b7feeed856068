#include <cstdio>

#include "tools/eztape.h"

int main(int argc, char** argv) {
  // Progress lines reach the door's local window as they happen.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return EztapeMain(argc, argv, stdout, stderr);
}

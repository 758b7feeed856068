// --directory: the door starts as if it had been started in that folder.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/factories.h"

bool EnterStartDirectory(const std::string& dir, std::string* error) {
  if (chdir(dir.c_str()) == 0) return true;
  *error = dir + ": " + std::strerror(errno);
  return false;
}

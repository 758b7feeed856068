/*
 * Holds the service record; without Sys.end, EndProgram exits running no destructors.
 */
#include "platform/services.h"

#include <cstdlib>

Platform Sys;

void EndProgram(int status) {
  if (Sys.end != nullptr) Sys.end->End(status);
  std::_Exit(status);
}

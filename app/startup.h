// Program start-up and the error exit.
#pragma once

#include <string>

#include "platform/dos/dos_errors.h"

// Runs the door: start-up in its order, then the main command loop.
void RunDoor();
// The error exit for every failing file or directory operation.
[[noreturn]] void ErrorExit(DosError error);
// The login line of ACTIVITY.LOG for the USERINFO.DAT lines 1, 2 and 12.
std::string LoginLine(const std::string& time, const std::string& date,
                      const std::string& caller, const std::string& speed,
                      const std::string& line12);

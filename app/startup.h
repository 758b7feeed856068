// Program start-up and the error exit.
#pragma once

#include <string>

#include "platform/dos/dos_errors.h"

// Runs the door: start-up in its order, then the main command loop.
void RunDoor();
// The error exit for every failing file or directory operation.
[[noreturn]] void ErrorExit(DosError error);
// USERINFO.DAT: lines 1, 2 and 12 of its first 18 go into the login line.
struct UserInfo {
  std::string caller, speed, line12;
  bool has_city = true;  // a DOOR32.SYS has none
};
// Reads USERINFO.DAT in the current directory; the error exit when it cannot
// be read or has fewer than 18 lines.
UserInfo ReadUserInfo();
// A BBS that names its drop file on the command line may write no
// USERINFO.DAT, or leave one of an earlier caller: the login line then takes
// the caller from the drop file.  true, with *info filled so, when that is
// the case; a USERINFO.DAT counts only when its line 1 names this caller.
bool UserInfoFromDropFile(UserInfo* info);
// The login line of ACTIVITY.LOG for the USERINFO.DAT lines 1, 2 and 12;
// without a city (a DOOR32.SYS has none) its brackets are left out.
std::string LoginLine(const std::string& time, const std::string& date, const std::string& caller,
                      const std::string& speed, const std::string& line12, bool with_city = true);

// The tape restore job: RESTORE.BAT and RESTORE.RPF for the tape program.
#pragma once

#include <string>
#include <vector>

void TapeRestoreJob();
// The three lines of RESTORE.BAT.
std::vector<std::string> RestoreBatchLines();
// The first two lines of RESTORE.RPF, then one source line per name.
std::vector<std::string> RestoreParameterHead();
std::string RestoreSourceLine(const std::string& name);

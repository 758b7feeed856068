// DRIVE: saving and restoring the drive and directory around the DOS shell.
#pragma once

#include <string>

#include "platform/services.h"

std::string GetCurrentDrive();
std::string GetCurrentDir();
void SetCurrentDir(const std::string& location);
// Runs a batch file through the command interpreter; afterwards the door is
// back on the drive and in the directories it had before, whatever drive
// and CD lines the batch file ran.
// How its programs ended.
BatchOutcome RunBatchFile(const std::string& dos_path);

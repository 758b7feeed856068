// DRIVE: saving and restoring the drive and directory around the DOS shell.
#pragma once

#include <string>

std::string GetCurrentDrive();
std::string GetCurrentDir();
void SetCurrentDir(const std::string& location);

// The restore list FILES.DAT: up to eight plain file names.
#pragma once

#include <string>

void CreateRestoreList();
// FILENAME.EXT: 1 to 8 characters, one dot, 1 to 3 characters, each a
// letter, a digit, "_" or "-".  Only such names ever reach FILES.DAT, and the
// batch and parameter files made from it.
bool IsPlainFileName(const std::string& name);

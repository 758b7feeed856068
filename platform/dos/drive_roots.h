// The drive map as the DOS personality takes it: one host directory per
// drive letter.
#pragma once

#include <array>
#include <string>

// The host directory of each drive letter, A: to Z:; "" for a letter that is
// not mapped.
using DriveRoots = std::array<std::string, 26>;

// Running the outside programs the stand-ins stand on (tar, mt) to their end
// and taking what they print: their output for us to read, and what they
// say on standard error for a message of our own.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/child_process.h"

// Runs argv[0] (found in PATH) with standard input /dev/null and LC_ALL=C
// (tar and mt speak plain English and plain dates there): its output goes to
// out_fd, or into *out when out_fd is -1; what it says on standard error
// lands in *err.  Either string may be null to throw that stream away.
ChildResult RunChild(const std::vector<std::string>& argv, int out_fd, std::string* out,
                     std::string* err);

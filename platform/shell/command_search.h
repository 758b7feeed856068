// Finding the program a batch line names, as the DOS command interpreter
// finds it: in the current directory first, then in each directory of PATH,
// the name matched ignoring case, with the extensions DOS tries.
#pragma once

#include <string>
#include <vector>

// The host file in `dir` that the command name stands for, or "" when none.
// A name without an extension matches an entry named exactly that, ignoring
// case, then one with .COM, .EXE or .BAT added, in that order; "EZTAPE.EXE"
// also matches a host program named "eztape".  Where two entries differ only
// in case, the one spelled as written wins, else the first in byte order.
// A program must be an executable regular file; a .BAT need only be readable.
std::string FindCommandIn(const std::string& dir, const std::string& name);

// The first match of FindCommandIn over the directories in order.
std::string FindCommand(const std::vector<std::string>& dirs, const std::string& name);

// true when the host file's name ends in .BAT (any case): the interpreter
// runs it itself.
bool IsBatchFileName(const std::string& host_path);

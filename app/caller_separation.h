// What keeps one caller's files from the programs the door runs and from the
// next caller.
#pragma once

#include <string>

// Why RestoreDir may not be used, or "" when it may.  Restored files are the
// callers' own: in WorkDir, in TapeProgramDir or in a folder on PATH, a file
// named like a program that the batch files call would be run in its place.
std::string RestoreDirConflict();

// Start-up: a RestoreDir with a conflict ends the door (status 1) before any
// file is touched; otherwise the command interpreter is told to refuse every
// program and batch file found there.
void GuardRestoreDir();

// What keeps one caller's files from the programs the door runs and from the
// next caller.
#pragma once

#include <string>

// Why RestoreDir may not be used, or "" when it may.  Restored files are the
// callers' own: in WorkDir, in TapeProgramDir or in a folder on PATH, a file
// named like a program that the batch files call would be run in its place.
std::string RestoreDirConflict();

// The folder RESTORE.BAT runs eztape in: TapeProgramDir, on FilesDrive
// when it names no drive of its own (RESTORE.BAT selects FilesDrive before
// its CD).
std::string TapeProgramFolder();

// Start-up: a RestoreDir with a conflict ends the door (status 1) before any
// file is touched; otherwise the command interpreter is told to refuse every
// program and batch file found there.
void GuardRestoreDir();

// The door's work files of a call in WorkDir, apart from CALLER.DAT
// (app/caller_record.h) and ACTIVITY.LOG.
inline const char* const kWorkFiles[] = {"FILES.DAT", "TEMP.DAT", "RESTORE.BAT", "RESTORE.RPF",
                                         "DOWNLOAD.BAT"};
// Those the next caller must not find: all but DOWNLOAD.BAT, which stays
// (a declined download keeps the older one) and is rewritten before it runs.
inline const char* const kCallWorkFiles[] = {"FILES.DAT", "TEMP.DAT", "RESTORE.BAT",
                                             "RESTORE.RPF"};

// Start-up: takes WorkDir for this call alone.  When another door holds it,
// says "WorkDir <dir> is in use by node N" and ends (status 1) before any
// file is touched.  Then, when CALLER.DAT names another caller, removes that
// caller's work files and the files CALLER.DAT notes their restores wrote
// (those still unchanged), and records this caller and node in CALLER.DAT.
void LockWorkDir();

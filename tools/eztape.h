// eztape: the tape program the door's RESTORE.BAT runs.
//
//   eztape RESTORE /w 1 /f C:\BBS\WORK\RESTORE.RPF
//
// restores every file the parameter file names from the tape (TAPE in
// HOST.CNF) into the parameter file's target directory.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/restore_record.h"
#include "tools/rpf_reader.h"
#include "tools/tape_archive.h"

// Exit statuses.
enum EztapeStatus : int {
  kEztapeAllRestored = 0,
  kEztapeSomeMissing = 1,   // the rest were restored
  kEztapeFailed = 2,        // nothing restored: bad arguments, RPF, tape or target
};

// The whole program; messages go to out (progress, missing names, summary)
// and err (why nothing could be done).
int EztapeMain(int argc, char** argv, FILE* out, FILE* err);

// Restores the sources of params from the tape into the host directory
// target_dir.  Prints a line per file and the summary, notes each file
// written in the record; gives the status.
int RestoreFromTape(TapeArchive* tape, const RestoreParams& params, const std::string& target_dir,
                    FILE* out, FILE* err, const RestoreRecord& record = RestoreRecord(""));

// Picks the member a source stands for: the last safe member whose folded
// name matches (a later copy on the tape replaces an earlier one, as a full
// restore would leave it).  -1 when there is none; *refusal then says why
// when only unsafe members matched.
int FindMember(const std::vector<TapeMember>& members, const std::string& folded_key,
               std::string* refusal);

// The hidden name of the temporary file a restore writes a member to before
// giving it its own: ".eztape-<pid>-<n>.tmp", n counting the members.
std::string TempFileName(pid_t pid, int n);

// The process that wrote a temporary file of ours (a TempFileName), or 0
// when the name is no such file's.
pid_t TempFileOwner(const std::string& name);

// CALLER.DAT in WorkDir: the one record the door keeps between calls.
//
//   line 1   the DOOR.SYS name of the caller whose work files and restored
//            files these are
//   line 2   the node that uses the folder now
//   line 3.. one line per file a restore for that caller wrote into
//            RestoreDir, as the tape program notes it there:
//            NAME SIZE SECONDS.NANOSECONDS INODE
//
// Only a file noted here, and unchanged since, is ever sent by a download
// or removed from RestoreDir; never a file by a name a caller typed.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/file_stamp.h"

inline const char kCallerRecord[] = "CALLER.DAT";

struct RestoredFile {
  std::string name;  // as the restore list has it
  FileStamp stamp;
};

struct CallerRecord {
  bool present = false;
  std::string user;
  std::string node;
  std::vector<RestoredFile> restored;
};

// Reads CALLER.DAT in the current directory (WorkDir); nothing present when
// there is none.  Lines that are no file's note, or name no plain file, are
// passed over.
CallerRecord ReadCallerRecord();
// Writes it anew in the current directory.
void WriteCallerRecord(const CallerRecord& record);
// true when RestoreDir holds, under this name, the very file a restore for
// the record's caller wrote, unchanged since.
bool StillAsRestored(const CallerRecord& record, const std::string& name);
// Removes from RestoreDir each noted file that is still as it was restored,
// and forgets every note.
void RemoveRestoredFiles(CallerRecord* record);
// Keeps only the notes of files still as they were restored: a file changed
// since is no longer the door's, and is left where it is.
void ForgetChangedFiles(CallerRecord* record);

// The note eztape leaves of what it restored, for the door that ran it.
//
// The door keeps one record of its own in WorkDir (CALLER.DAT, beside the
// RESTORE.RPF it hands eztape): its first two lines are the door's, and
// eztape appends one line per file it wrote, with the file's stamp
// (platform/dos/file_stamp.h).  The door removes or sends only files noted
// there and unchanged since.  A restore run without that record (by hand)
// notes nothing: its files are the sysop's.
#pragma once

#include <string>

#include "platform/dos/file_stamp.h"

inline constexpr char kDoorRecordName[] = "CALLER.DAT";

// The DOS path of the door's record beside a parameter file's DOS path.
std::string RecordBeside(const std::string& rpf_dos_path);

class RestoreRecord {
 public:
  // host_path: the record's host path; "" for none.
  explicit RestoreRecord(std::string host_path) : path_(std::move(host_path)) {}
  // Appends "NAME SIZE MTIME INODE" with one write, to a record that is
  // there and a plain file (never through a link, never created).  false
  // when nothing was noted.
  bool Note(const std::string& name, const FileStamp& stamp) const;

 private:
  std::string path_;
};

// What tells one file from another that later took its name: its size,
// modification time and inode.  A program that writes a file notes its
// stamp; whoever later wants to remove or send "the file that program
// wrote" compares the stamp first, so a file put there since by anyone else
// is left alone.
#pragma once

#include <cstdint>
#include <string>

struct FileStamp {
  int64_t size = 0;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file a DOS path names, never followed through a
// link; false when it names no regular file (none, a link, a folder, ...).
bool DosFileStampOf(const std::string& dos_path, FileStamp* stamp);
// The stamp of an open regular file.
bool FileStampOfDescriptor(int fd, FileStamp* stamp);

// One line "NAME SIZE SECONDS.NANOSECONDS INODE", the form a stamp is kept
// in a text file; the name holds no blank.
std::string FileStampLine(const std::string& name, const FileStamp& stamp);
// Reads such a line back; false when it is not one (damaged, edited).
bool ParseFileStampLine(const std::string& line, std::string* name, FileStamp* stamp);

// Deletes the file when it still has this stamp; false when it was not
// deleted (gone, changed since, a link).
bool DosDeleteIfStamped(const std::string& dos_path, const FileStamp& stamp);

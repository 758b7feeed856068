/*
 * Takes stamps of regular files, turns them into a line of text and back, and deletes a file when
 * its stamp still matches. A DOS path is resolved to a host path and examined with lstat(), so a
 * symbolic link at the name fails the regular-file test. Path and descriptor stamps are filled by
 * the same helper, so the two kinds compare field by field.
 */
#include "platform/dos/file_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos_path.h"

namespace {

bool StampOf(const struct stat& st, FileStamp* stamp) {
  if (!S_ISREG(st.st_mode)) return false;
  stamp->size = st.st_size;
  stamp->mtime_sec = st.st_mtim.tv_sec;
  stamp->mtime_nsec = st.st_mtim.tv_nsec;
  stamp->inode = st.st_ino;
  return true;
}

// A whole unsigned decimal number of at most 19 digits.
bool Number(const std::string& text, uint64_t* value) {
  // Nineteen digits stay below 2^64, so strtoull() cannot overflow; the digit test also rules out
  // the signs and leading blanks it would accept.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool HostFile(const std::string& dos_path, std::string* host) {
  ResolvedPath where;
  if (ResolveDosPath(dos_path, PathUse::kFile, &where) != DosError::kNone) return false;
  *host = where.host;
  return true;
}

}  // namespace

bool DosFileStampOf(const std::string& dos_path, FileStamp* stamp) {
  std::string host;
  struct stat st {};
  return HostFile(dos_path, &host) && lstat(host.c_str(), &st) == 0 && StampOf(st, stamp);
}

bool FileStampOfDescriptor(int fd, FileStamp* stamp) {
  struct stat st {};
  return fstat(fd, &st) == 0 && StampOf(st, stamp);
}

std::string FileStampLine(const std::string& name, const FileStamp& stamp) {
  char nanoseconds[16];
  // Padding to nine digits keeps the fraction's place value: 42 ns after second 5 is written
  // 5.000000042, and the parser insists on nine digits.
  std::snprintf(nanoseconds, sizeof nanoseconds, "%09lld",
                static_cast<long long>(stamp.mtime_nsec));
  return name + " " + std::to_string(stamp.size) + " " + std::to_string(stamp.mtime_sec) + "." +
         nanoseconds + " " + std::to_string(stamp.inode);
}

bool ParseFileStampLine(const std::string& line, std::string* name, FileStamp* stamp) {
  // Exactly four words, one blank between each two.
  std::vector<std::string> words(1);
  for (const char c : line) {
    if (c != ' ') {
      words.back() += c;
    } else if (words.back().empty() || words.size() == 4) {
      return false;
    } else {
      words.emplace_back();
    }
  }
  if (words.size() != 4 || words[3].empty()) return false;
  const size_t dot = words[2].find('.');
  uint64_t size = 0, seconds = 0, nanoseconds = 0, inode = 0;
  // Nineteen digits can still exceed INT64_MAX, so size and seconds are checked before the casts;
  // the outputs stay untouched until every test has passed.
  if (dot == std::string::npos || words[2].size() - dot - 1 != 9 || !Number(words[1], &size) ||
      !Number(words[2].substr(0, dot), &seconds) ||
      !Number(words[2].substr(dot + 1), &nanoseconds) || !Number(words[3], &inode) ||
      size > INT64_MAX || seconds > INT64_MAX)
    return false;
  *name = words[0];
  stamp->size = static_cast<int64_t>(size);
  stamp->mtime_sec = static_cast<int64_t>(seconds);
  stamp->mtime_nsec = static_cast<int64_t>(nanoseconds);
  stamp->inode = inode;
  return true;
}

bool DosDeleteIfStamped(const std::string& dos_path, const FileStamp& stamp) {
  std::string host;
  struct stat st {};
  FileStamp now;
  if (!HostFile(dos_path, &host) || lstat(host.c_str(), &st) != 0 || !StampOf(st, &now) ||
      !(now == stamp))
    return false;
  return unlink(host.c_str()) == 0;
}

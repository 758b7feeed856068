#include "tools/tape_archive.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tools/child_output.h"
#include "tools/tape_kind.h"

namespace {

// true for the lines with which tar only says that it stops.
bool SaysOnlyThatTarStops(const std::string& line) {
  return line.find("Exiting with failure status") != std::string::npos ||
         line.find("Error is not recoverable") != std::string::npos;
}

// The last line tar said on its standard error that says why, for a
// message of our own.
std::string LastLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (last.empty() || !SaysOnlyThatTarStops(line))) last = line;
  }
  return last;
}

// The first block of a tape archive file, and its size.
bool ReadHead(const std::string& path, std::string* head, long long* size) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  head->assign(kTarBlock, '\0');
  head->resize(std::fread(head->data(), 1, kTarBlock, f));
  struct stat st {};
  const bool ok = fstat(fileno(f), &st) == 0;
  std::fclose(f);
  *size = st.st_size;
  return ok;
}

// Options for every tar run.  --force-local: an archive path with a colon
// in it is a file here, never a remote host.
void CommonTarOptions(std::vector<std::string>* argv, const std::string& path) {
  argv->push_back("--force-local");
  argv->push_back("--file=" + path);
}

std::string SpawnFailure(const char* program, ChildError error) {
  if (error.NotFound()) return std::string(program) + " is not installed (not found on PATH)";
  return std::string("cannot start ") + program + ": " + error.Text();
}

// true when the file system fd writes to has no block left for us.
bool DiskFullAt(int fd) {
  struct statvfs fs {};
  // A failed fstatvfs, or a file system that reports no blocks at all, does not count as full.
  return fstatvfs(fd, &fs) == 0 && fs.f_blocks > 0 && fs.f_bavail == 0;
}

}  // namespace

// Gives false on a lone backslash at the end, an unknown escape or an octal value above 255; *out
// then holds only what came before.
bool UnquoteC(const std::string& quoted, std::string* out) {
  out->clear();
  for (size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= quoted.size()) return false;
    char e = quoted[i];
    switch (e) {
      case 'a': *out += '\a'; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'v': *out += '\v'; break;
      case '\\': case '"': case '\'': case '?': *out += e; break;
      default: {
        if (e < '0' || e > '7') return false;
        int value = 0;
        size_t n = 0;
        // Up to three octal digits make one byte: \303 goes 3, 24, 195.
        while (n < 3 && i < quoted.size() && quoted[i] >= '0' && quoted[i] <= '7') {
          value = value * 8 + (quoted[i] - '0');
          ++i, ++n;
        }
        // The digits are already passed and the for loop steps again, so go back one.
        --i;
        if (value > 255) return false;
        *out += static_cast<char>(value);
      }
    }
  }
  return true;
}

bool ParseListingLine(const std::string& line, TapeMember* member) {
  size_t open = line.find('"');
  if (line.size() < 10 || open == std::string::npos) return false;
  // The closing quote is the first one not escaped.
  size_t close = open + 1;
  while (close < line.size() && line[close] != '"') close += (line[close] == '\\') ? 2 : 1;
  // A backslash as the last character carries close past the size, hence >=.
  if (close >= line.size()) return false;
  if (!UnquoteC(line.substr(open + 1, close - open - 1), &member->name)) return false;

  // Only the text before the quote is split, so blanks in a name cannot shift the fields.
  std::istringstream fields(line.substr(0, open));
  std::string mode, owner, size;
  if (!(fields >> mode >> owner >> size) || mode.size() != 10) return false;
  member->type = mode[0];
  member->size = 0;
  // A device node has "major,minor" in the size column, so only a regular file's is read as a
  // number.
  if (member->type == '-') {
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return false;
    member->size = std::stoll(size);
  }
  return true;
}

bool TapeArchive::Check(std::string* error) {
  struct stat st;
  if (stat(path_.c_str(), &st) != 0) {
    *error = "the tape " + path_ + " is not there (" + std::strerror(errno) + ")";
    return false;
  }
  if (!S_ISCHR(st.st_mode) && !S_ISREG(st.st_mode)) {
    *error = "the tape " + path_ + " is neither a tape device nor a tar archive";
    return false;
  }
  is_device_ = S_ISCHR(st.st_mode);
  // Said here: tar's own last words for it are only that it failed.
  if (access(path_.c_str(), R_OK) != 0) {
    *error = "the tape " + path_ + " cannot be read by this user (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool TapeArchive::Rewind(std::string* error) {
  // An archive file needs no rewind: each tar run opens it anew at its start.
  if (!is_device_) return true;
  std::string err;
  const ChildResult mt = RunChild({"mt", "-f", path_, "rewind"}, -1, nullptr, &err);
  if (!mt.Started()) {
    *error = SpawnFailure("mt", mt.error);
    return false;
  }
  if (mt.status != 0) {
    *error = "cannot rewind the tape " + path_ + " (is a tape in the drive?): " + LastLine(err);
    return false;
  }
  return true;
}

bool TapeArchive::List(std::vector<TapeMember>* members, std::string* error) {
  members->clear();
  if (!Rewind(error)) return false;
  std::vector<std::string> argv = {"tar", "--list", "--verbose", "--quoting-style=c",
                                   "--numeric-owner", "--absolute-names"};
  CommonTarOptions(&argv, path_);
  std::string out, err;
  damage_.clear();
  const ChildResult tar = RunChild(argv, -1, &out, &err);
  if (!tar.Started()) {
    *error = SpawnFailure("tar", tar.error);
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    TapeMember member;
    if (!ParseListingLine(line, &member)) {
      *error = "cannot make out tar's listing of " + path_ + ": " + line;
      return false;
    }
    members->push_back(member);
  }
  if (tar.status != 0) {
    if (members->empty()) {
      *error = NotAnArchive(LastLine(err));
      return false;
    }
    // What comes before the damage can still be restored, member by member.
    damage_ = "the tape " + path_ + " cannot be read past " + members->back().name + ": " +
              LastLine(err);
  }
  return true;
}

// A tape file whose first block is no tar header is not an archive at all,
// and what it looks like says more than tar does; a device is not read
// twice, and a sound first header means damage further on.
std::string TapeArchive::NotAnArchive(const std::string& tar_said) const {
  std::string head;
  long long size = 0;
  if (!is_device_ && ReadHead(path_, &head, &size) && !IsTarHeader(head))
    return "the tape " + path_ + " is not a tar archive" + NotTarLook(head, size);
  return "the tape " + path_ + " does not read as a tar archive: " + tar_said;
}

// tar counts occurrences from where it starts reading, so the rewind before each call keeps them
// in step with List's order. On failure, bytes already written to fd are not taken back here.
bool TapeArchive::Extract(const std::string& name, int occurrence, int fd, std::string* error) {
  if (!Rewind(error)) return false;
  // The name goes to tar literally: no wildcards, no backslash escapes, and
  // no member below it when a file and a directory share the name.
  std::vector<std::string> argv = {"tar", "--extract", "--to-stdout", "--no-unquote",
                                   "--no-wildcards", "--no-recursion",
                                   "--occurrence=" + std::to_string(occurrence)};
  CommonTarOptions(&argv, path_);
  // Ends the options, so a member name that starts with "-" is not read as one.
  argv.emplace_back("--");
  argv.push_back(name);
  std::string err;
  const ChildResult tar = RunChild(argv, fd, nullptr, &err);
  if (!tar.Started()) {
    *error = SpawnFailure("tar", tar.error);
    return false;
  }
  if (tar.status != 0) {
    // tar's last words are only "Exiting with failure status ..." then.
    if (err.find(std::strerror(ENOSPC)) != std::string::npos || DiskFullAt(fd)) {
      *error = kTapeDiskFull;
    } else {
      *error = "tar could not read it: " + LastLine(err);
    }
    return false;
  }
  return true;
}

// The tape as GNU tar sees it: a tape device (rewound with mt before every
// pass) or a tar archive file standing for a tape.  tar lists the members
// and pulls one member at a time out to a descriptor; the restore itself
// never lets tar write into the file system.
#pragma once

#include <string>
#include <vector>

struct TapeMember {
  std::string name;     // as stored, byte for byte
  char type = '?';      // tar's listing letter: '-' file, 'd', 'l', 'h', 'c', 'b', 'p', ...
  long long size = 0;   // bytes, for regular files
};

// One line of `tar --list --verbose --quoting-style=c --numeric-owner`, e.g.
//   -rw-r--r-- 0/0   1234 2024-01-31 12:00 "BASE/AREA/FILE.ZIP"
//   lrwxrwxrwx 0/0      0 2024-01-31 12:00 "BASE/LINK" -> "/etc/passwd"
bool ParseListingLine(const std::string& line, TapeMember* member);

// Undoes tar's C-style quoting of the text between the quotes.
bool UnquoteC(const std::string& quoted, std::string* out);

class TapeArchive {
 public:
  explicit TapeArchive(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  bool is_device() const { return is_device_; }

  // The tape must be there: a character device, or a file.  false with a
  // message otherwise.
  bool Check(std::string* error);
  // Every member, in archive order.  false with a message when tar cannot
  // read the tape as an archive.  A tape that is damaged or cut short after
  // some members lists those (the last of them may itself be cut short) and
  // says why it stopped in damage().
  bool List(std::vector<TapeMember>* members, std::string* error);
  // Why the last List stopped before the end of the tape; "" when it read
  // the whole tape.
  const std::string& damage() const { return damage_; }
  // Writes the `occurrence`th member stored as `name` (1 = the first) to fd.
  // A disk that fills up on the way is said to be full.
  bool Extract(const std::string& name, int occurrence, int fd, std::string* error);

 private:
  bool Rewind(std::string* error);
  std::string NotAnArchive(const std::string& tar_said) const;
  std::string path_;
  bool is_device_ = false;
  std::string damage_;
};

// What Extract says when the disk it writes to fills up.
inline constexpr char kTapeDiskFull[] = "the disk is full";

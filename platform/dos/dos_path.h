// The inside of the DOS path personality, shared by its units: the drive
// table and the resolution of a DOS path onto the host file system.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos_errors.h"

// One drive letter's place on the host.
struct DosDrive {
  std::string root;               // host directory; empty when the letter is unmapped
  std::vector<std::string> dir;   // current directory: host names under root
  bool mapped() const { return !root.empty(); }
};

constexpr int kDriveCount = 26;

// The drive table (drive_map.cpp).  index 0 = A:.
DosDrive& DriveAt(int index);
int CurrentDriveIndex();
// The host directory the door was started in when no drive holds it, until
// the door first selects a drive or changes the current drive's directory;
// "" otherwise.  Relative names without a drive resolve there meanwhile.
const std::string& StartOutsideDrives();

// Splits a path at "\" and "/", leaving out empty components.
std::vector<std::string> SplitPath(const std::string& path);
// root + "/" + the components, with no doubled "/".
std::string HostJoin(const std::string& root, const std::vector<std::string>& components);

// The name of the entry of host directory `dir` that `name` stands for:
// `name` itself when such an entry exists, else the entry whose name equals
// it ignoring ASCII case; when several do, the one that sorts first byte by
// byte, so the choice never depends on the order the directory lists them.
// DosError::kNone when found, kFileNotFound when nothing matches, else the
// error that stopped the search (kPathNotFound: dir is no folder).
DosError MatchEntry(const std::string& dir, const std::string& name, std::string* found);

struct ResolvedPath {
  int drive = -1;                        // -1: in the start directory outside every drive
  std::vector<std::string> components;   // under the drive's root, as found
  std::string host;                      // the absolute host path
  // On DosError::kPathNotFound: the host path of the first component that is
  // missing or is no folder; empty for a Linux path outside every drive.
  std::string missing;
};

enum class PathUse {
  kFile,        // the last component may be missing (kept as written)
  kDirectory,   // every component must exist, the last a directory
};

// Resolves a DOS (or Linux) path.  DosError::kNone when done, else the
// door's error; a drive letter without a mapping gives DosError::kNotReady, and each
// caller says what that means for its operation.
DosError ResolveDosPath(const std::string& path, PathUse use, ResolvedPath* out);

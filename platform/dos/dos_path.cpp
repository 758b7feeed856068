// Resolving DOS paths onto the host: drive letters, both separators, "." and
// "..", and names matched ignoring case.
//
// A path is taken apart as DOS would: an optional drive letter and colon,
// then either a rooted path (from the drive's root) or a relative one (from
// the drive's current directory).  One addition for the sysop who writes
// Linux paths: a path with no drive letter that starts with "/" is a host
// path, placed on the drive whose directory holds it (the current drive
// when it does).  With C: at "/" (the default) both readings agree.
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return b[i] == '\0';
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ".." never climbs above the root it is applied to.
std::vector<std::string> Normalize(const std::vector<std::string>& components) {
  std::vector<std::string> out;
  for (const std::string& c : components) {
    if (c == ".") continue;
    if (c == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool StartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] != prefix[i]) return false;
  }
  return true;
}

// The drive for a host path: the current drive when its directory holds
// the path, else the drive with the longest directory that does (the lower
// letter on a tie); -1 when none does.
int DriveHolding(const std::vector<std::string>& host_components) {
  int current = CurrentDriveIndex();
  if (current >= 0 && DriveAt(current).mapped() &&
      StartsWith(host_components, SplitPath(DriveAt(current).root))) {
    return current;
  }
  int best = -1;
  size_t best_length = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    if (!DriveAt(d).mapped()) continue;
    std::vector<std::string> root = SplitPath(DriveAt(d).root);
    if (StartsWith(host_components, root) && (best < 0 || root.size() > best_length)) {
      best = d;
      best_length = root.size();
    }
  }
  return best;
}

DosError IsDirectory(const std::string& host) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) {
    return errno == ENOENT ? DosError::kPathNotFound : DosErrorFromErrno(errno);
  }
  return S_ISDIR(st.st_mode) ? DosError::kNone : DosError::kPathNotFound;
}

}  // namespace

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

std::string HostJoin(const std::string& root, const std::vector<std::string>& components) {
  std::string out = root;
  for (const std::string& c : components) {
    if (out.empty() || out.back() != '/') out += '/';
    out += c;
  }
  return out.empty() ? "/" : out;
}

std::string DosCleanHostPath(const std::string& written) {
  return HostJoin("/", SplitPath(written));
}

std::string DosFindHostFile(const std::string& host_path) {
  std::filesystem::path p(host_path);
  std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
  std::string found;
  if (MatchEntry(dir, p.filename().string(), &found) != DosError::kNone) return std::string();
  return (std::filesystem::path(dir) / found).string();
}

DosError MatchEntry(const std::string& dir, const std::string& name, std::string* found) {
  std::string path = HostJoin(dir, {name});
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    *found = name;
    return DosError::kNone;
  }
  if (errno != ENOENT) return DosErrorFromErrno(errno);
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) {
    return errno == ENOENT ? DosError::kFileNotFound : DosErrorFromErrno(errno);
  }
  bool any = false;
  while (const dirent* entry = readdir(listing)) {
    if (!SameIgnoringCase(name, entry->d_name)) continue;
    // std::string compares bytes as unsigned char: a fixed, byte-wise order.
    if (!any || std::string(entry->d_name) < *found) *found = entry->d_name;
    any = true;
  }
  closedir(listing);
  return any ? DosError::kNone : DosError::kFileNotFound;
}

namespace {

// A name's trailing blanks are not part of it, as on DOS, where they only
// fill out the 8.3 fields: "GAMES " is GAMES, and a component of blanks
// alone names nothing (so "D: " is D:'s current directory).
std::vector<std::string> WithoutTrailingBlanks(const std::vector<std::string>& components) {
  std::vector<std::string> out;
  for (const std::string& c : components) {
    const size_t end = c.find_last_not_of(' ');
    if (end != std::string::npos) out.push_back(c.substr(0, end + 1));
  }
  return out;
}

// Walks `raw` from `resolved` under host directory `root`, matching each
// name ignoring case.
DosError WalkComponents(const std::string& root, const std::vector<std::string>& raw, PathUse use,
                        std::vector<std::string>* resolved, std::string* missing) {
  // The last name that is neither "." nor ".." may be missing when a file is
  // meant: a new file takes the name as written.
  size_t last_name = raw.size();
  for (size_t i = raw.size(); i-- > 0;) {
    if (raw[i] != "." && raw[i] != "..") {
      last_name = i;
      break;
    }
  }
  const bool ends_in_name = last_name + 1 == raw.size();
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::string& c = raw[i];
    if (c == ".") continue;
    if (c == "..") {
      if (!resolved->empty()) resolved->pop_back();
      continue;
    }
    std::string found;
    const DosError err = MatchEntry(HostJoin(root, *resolved), c, &found);
    if (err == DosError::kFileNotFound && use == PathUse::kFile && i == last_name &&
        ends_in_name) {
      found = c;
    } else if (err == DosError::kFileNotFound || err == DosError::kPathNotFound) {
      *missing = HostJoin(HostJoin(root, *resolved), {c});
      return DosError::kPathNotFound;
    } else if (err != DosError::kNone) {
      return err;
    }
    resolved->push_back(found);
  }
  return DosError::kNone;
}

// Fills *out from a walk under root; checks a directory is one.
DosError Finish(int drive, const std::string& root, const std::vector<std::string>& resolved,
                PathUse use, ResolvedPath* out) {
  const std::string host = HostJoin(root, resolved);
  if (use == PathUse::kDirectory) {
    if (const DosError err = IsDirectory(host); err != DosError::kNone) {
      if (err == DosError::kPathNotFound) out->missing = host;
      return err;
    }
  }
  out->drive = drive;
  out->components = resolved;
  out->host = host;
  return DosError::kNone;
}

}  // namespace

DosError ResolveDosPath(const std::string& path, PathUse use, ResolvedPath* out) {
  if (path.empty() || path.find('\0') != std::string::npos) return DosError::kBadFileName;

  int drive = CurrentDriveIndex();
  std::string rest = path;
  bool rooted = false;
  std::vector<std::string> raw;
  const bool has_drive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
  if (!has_drive && path[0] != '/' && path[0] != '\\' && !StartOutsideDrives().empty()) {
    // Started outside every drive, and nothing changed yet: the door's
    // first files (LUMODISK.CNF) are where it was started.
    std::vector<std::string> resolved;
    if (const DosError err = WalkComponents(StartOutsideDrives(),
                                            WithoutTrailingBlanks(SplitPath(path)), use,
                                            &resolved, &out->missing);
        err != DosError::kNone)
      return err;
    return Finish(-1, StartOutsideDrives(), resolved, use, out);
  }
  if (has_drive) {
    drive = FoldAscii(path[0]) - 'A';
    rest = path.substr(2);
  } else if (path[0] == '/') {
    std::vector<std::string> host = Normalize(SplitPath(path));
    drive = DriveHolding(host);
    if (drive < 0) return DosError::kPathNotFound;
    raw.assign(host.begin() + static_cast<std::ptrdiff_t>(SplitPath(DriveAt(drive).root).size()),
               host.end());
    rooted = true;
    rest.clear();
  }
  if (drive < 0 || drive >= kDriveCount || !DriveAt(drive).mapped()) return DosError::kNotReady;
  const DosDrive& d = DriveAt(drive);

  if (!rest.empty()) {
    rooted = rest[0] == '\\' || rest[0] == '/';
    raw = SplitPath(rest);
  }
  std::vector<std::string> resolved = rooted ? std::vector<std::string>() : d.dir;
  if (const DosError err =
          WalkComponents(d.root, WithoutTrailingBlanks(raw), use, &resolved, &out->missing);
      err != DosError::kNone)
    return err;
  return Finish(drive, d.root, resolved, use, out);
}

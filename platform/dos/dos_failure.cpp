// What failed, in the sysop's words: the path looked at again after an
// operation failed, so the message names the folder that is missing or the
// host directory where a file was looked for.  Only failing paths come here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"

namespace {

// strerror's words, as the rest of a sentence: "permission denied".
std::string HostReason(int host_errno) {
  if (host_errno == ENOENT) return "no such file";
  std::string text = std::strerror(host_errno);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string LastName(const std::string& dos_path) {
  std::vector<std::string> parts = SplitPath(dos_path);
  std::string name = parts.empty() ? dos_path : parts.back();
  // "D:NAME": the drive is no part of the name.
  if (name.size() > 2 && name[1] == ':') name = name.substr(2);
  return name;
}

std::string HostDirOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// The reasons that come before a path reaches a host file: a drive, a
// folder on the way, a bad name.  "" when the path resolves.
std::string PathReason(const std::string& dos_path, PathUse use, ResolvedPath* where) {
  const DosError err = ResolveDosPath(dos_path, use, where);
  if (err == DosError::kNone) return "";
  if (err == DosError::kNotReady) {
    return dos_path + ": drive " + dos_path.substr(0, 2) + " is not mapped in HOST.CNF";
  }
  if (err == DosError::kBadFileName) return "\"" + dos_path + "\": bad file name";
  if (err == DosError::kPathNotFound) {
    if (where->missing.empty()) return dos_path + ": on no drive that HOST.CNF maps";
    struct stat st {};
    if (lstat(where->missing.c_str(), &st) == 0) {
      return dos_path + ": " + where->missing + " is not a folder";
    }
    return dos_path + ": no such folder " + where->missing;
  }
  return dos_path + ": " + DosErrorText(err);
}

}  // namespace

std::string DosFileFailure(const std::string& dos_path, DosError error, int host_errno) {
  ResolvedPath where;
  std::string reason = PathReason(dos_path, PathUse::kFile, &where);
  if (!reason.empty()) return reason;
  std::string what = host_errno != 0 ? HostReason(host_errno) : DosErrorText(error);
  return LastName(dos_path) + ": " + what + " in " + HostDirOf(where.host);
}

std::string DosFolderFailure(const std::string& dos_path, DosError error, int host_errno) {
  if (dos_path.empty()) return "an empty folder name";
  ResolvedPath where;
  std::string reason = PathReason(dos_path, PathUse::kDirectory, &where);
  if (!reason.empty()) return reason;
  std::string what = host_errno != 0 ? HostReason(host_errno) : DosErrorText(error);
  return dos_path + ": " + what + " (" + where.host + ")";
}

std::string DosWhyNotReadable(const std::string& dos_path) {
  ResolvedPath where;
  std::string reason = PathReason(dos_path, PathUse::kFile, &where);
  if (!reason.empty()) return reason;
  const std::string name = LastName(dos_path);
  const std::string in = " in " + HostDirOf(where.host);
  int fd = open(where.host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return name + ": " + HostReason(errno) + in;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  close(fd);
  if (ok && S_ISDIR(st.st_mode)) return name + ": a folder, not a file," + in;
  if (ok && !S_ISREG(st.st_mode)) return name + ": not a plain file" + in;
  return "";
}

std::string DosWhyNotWritable(const std::string& dos_dir) {
  if (dos_dir.empty()) return "an empty folder name";
  ResolvedPath where;
  std::string reason = PathReason(dos_dir, PathUse::kDirectory, &where);
  if (!reason.empty()) return reason;
  // access() asks with the real user's rights, the ones the door runs with.
  if (access(where.host.c_str(), W_OK | X_OK) == 0) return "";
  return dos_dir + ": " + HostReason(errno) + " (" + where.host + ")";
}

// The drive map: one host directory per drive letter, a current directory
// per drive and one current drive, as DOS keeps them.  The process's own
// working directory follows the current drive's directory, so a child
// program starts where DOS would have it start.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"

namespace {

DosDrive g_drives[kDriveCount];
int g_current = 'C' - 'A';
// The start directory when no drive holds it, until the first change.
std::string g_outside_start;

// The host directory a drive letter stands for, as the kernel names it, so
// that it compares with what getcwd() reports.
std::string CanonicalRoot(const std::string& configured) {
  if (configured.empty()) return std::string();
  char real[PATH_MAX];
  if (realpath(configured.c_str(), real) != nullptr) return real;
  return HostJoin("/", SplitPath(configured));
}

std::string CurrentHostDir(int drive) {
  return HostJoin(g_drives[drive].root, g_drives[drive].dir);
}

// Best effort: DOS itself never fails to select a drive, so a directory that
// vanished meanwhile only leaves the process where it was.
void FollowCurrentDrive() {
  if (g_drives[g_current].mapped()) (void)chdir(CurrentHostDir(g_current).c_str());
}

std::string WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
  return buffer.data();
}

}  // namespace

DosDrive& DriveAt(int index) { return g_drives[index]; }
int CurrentDriveIndex() { return g_current; }
const std::string& StartOutsideDrives() { return g_outside_start; }

void DosInitDrives(const DriveRoots& roots) {
  static_assert(std::tuple_size_v<DriveRoots> == kDriveCount);
  for (int d = 0; d < kDriveCount; ++d) {
    g_drives[d].root = CanonicalRoot(roots[static_cast<size_t>(d)]);
    g_drives[d].dir.clear();
  }
  g_current = 'C' - 'A';
  g_outside_start.clear();

  // The drive whose directory holds the working directory becomes current,
  // the deepest one when several do, the lower letter on a tie.
  std::vector<std::string> cwd = SplitPath(WorkingDirectory());
  int best = -1;
  size_t best_length = 0;
  for (int d = 0; d < kDriveCount; ++d) {
    if (!g_drives[d].mapped()) continue;
    std::vector<std::string> root = SplitPath(g_drives[d].root);
    bool holds = root.size() <= cwd.size();
    for (size_t i = 0; holds && i < root.size(); ++i) holds = root[i] == cwd[i];
    if (holds && (best < 0 || root.size() > best_length)) {
      best = d;
      best_length = root.size();
    }
  }
  if (best >= 0) {
    g_current = best;
    g_drives[best].dir.assign(cwd.begin() + static_cast<std::ptrdiff_t>(best_length), cwd.end());
    FollowCurrentDrive();
    return;
  }
  if (!g_drives[g_current].mapped()) {
    for (int d = 0; d < kDriveCount; ++d) {
      if (g_drives[d].mapped()) {
        g_current = d;
        break;
      }
    }
  }
  // Outside every drive the door stays where it was started, and relative
  // names resolve there, until it first changes drive or directory: the
  // BBS starts it where LUMODISK.CNF is.  The process stays there too, so
  // what the door opens and where its children start agree.
  g_outside_start = HostJoin("/", SplitPath(WorkingDirectory()));
}

int DosCurrentDrive() { return g_current; }

bool DosSelectDrive(int drive_index) {
  if (drive_index < 0 || drive_index >= kDriveCount || !g_drives[drive_index].mapped()) {
    return false;
  }
  g_current = drive_index;
  g_outside_start.clear();
  FollowCurrentDrive();
  return true;
}

bool DosCurrentDir(int drive_index, std::string* dir) {
  if (drive_index < 0 || drive_index >= kDriveCount || !g_drives[drive_index].mapped()) {
    return false;
  }
  dir->clear();
  for (const std::string& c : g_drives[drive_index].dir) {
    if (!dir->empty()) *dir += '\\';
    *dir += c;
  }
  return true;
}

DosError DosTryChDir(const std::string& path) {
  // DOS answers "path not found" for an empty path or an unknown drive.
  if (path.empty()) return DosError::kPathNotFound;
  ResolvedPath where;
  const DosError err = ResolveDosPath(path, PathUse::kDirectory, &where);
  if (err == DosError::kNotReady) return DosError::kPathNotFound;
  if (err != DosError::kNone) return err;
  // A directory we may not enter would only fail later, at the next drive
  // change or child program; say so now.
  if (access(where.host.c_str(), X_OK) != 0) return DosErrorFromErrno(errno);
  // Only a drive's directory can be current.
  if (where.drive < 0) return DosError::kPathNotFound;
  if (where.drive == g_current && chdir(where.host.c_str()) != 0) return DosErrorFromErrno(errno);
  g_drives[where.drive].dir = where.components;
  if (where.drive == g_current) g_outside_start.clear();
  return DosError::kNone;
}

void DosChDir(const std::string& path) {
  if (const DosError err = DosTryChDir(path); err != DosError::kNone) {
    DosFail(err, DosFolderFailure(path, err));
  }
}

DosError DosTryEnterDir(const std::string& path) {
  if (path.empty()) return DosError::kPathNotFound;
  ResolvedPath where;
  const DosError err = ResolveDosPath(path, PathUse::kDirectory, &where);
  if (err == DosError::kNotReady) return DosError::kPathNotFound;
  if (err != DosError::kNone) return err;
  if (where.drive < 0) return DosError::kPathNotFound;
  if (access(where.host.c_str(), X_OK) != 0) return DosErrorFromErrno(errno);
  if (chdir(where.host.c_str()) != 0) return DosErrorFromErrno(errno);
  g_drives[where.drive].dir = where.components;
  g_current = where.drive;
  g_outside_start.clear();
  return DosError::kNone;
}

void DosEnterDir(const std::string& path) {
  if (const DosError err = DosTryEnterDir(path); err != DosError::kNone) {
    DosFail(err, DosFolderFailure(path, err));
  }
}

DosDriveState DosSaveDrives() {
  DosDriveState state;
  state.current = g_current;
  for (int d = 0; d < kDriveCount; ++d) state.dirs[d] = g_drives[d].dir;
  state.outside_start = g_outside_start;
  return state;
}

void DosRestoreDrives(const DosDriveState& state) {
  g_current = state.current;
  for (int d = 0; d < kDriveCount; ++d) g_drives[d].dir = state.dirs[d];
  g_outside_start = state.outside_start;
  if (!g_outside_start.empty())
    (void)chdir(g_outside_start.c_str());
  else
    FollowCurrentDrive();
}

std::string DosHostPath(const std::string& dos_path, DosError* error) {
  ResolvedPath where;
  DosError err = ResolveDosPath(dos_path, PathUse::kFile, &where);
  if (err == DosError::kNotReady) err = DosError::kPathNotFound;
  if (error != nullptr) *error = err;
  return err == DosError::kNone ? where.host : std::string();
}

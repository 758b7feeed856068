// File services that stand alone: the open test, delete, close all, and the
// register of open files that close-all walks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_open_files.h"
#include "platform/dos/dos_path.h"

namespace {

// Never destroyed: a file held in a global (the activity log) may close in
// its destructor after every other static is gone.
std::set<DosTextFile*>& OpenTextFiles() {
  static auto* files = new std::set<DosTextFile*>;
  return *files;
}

std::set<DosRecordFile*>& OpenRecordFiles() {
  static auto* files = new std::set<DosRecordFile*>;
  return *files;
}

}  // namespace

void RegisterOpenFile(DosTextFile* file) { OpenTextFiles().insert(file); }
void ForgetOpenFile(DosTextFile* file) { OpenTextFiles().erase(file); }
void RegisterOpenFile(DosRecordFile* file) { OpenRecordFiles().insert(file); }
void ForgetOpenFile(DosRecordFile* file) { OpenRecordFiles().erase(file); }

std::string HostFileOrFail(const std::string& dos_path) {
  ResolvedPath where;
  if (const DosError err = ResolveDosPath(dos_path, PathUse::kFile, &where);
      err != DosError::kNone) {
    DosFail(err, DosFileFailure(dos_path, err));
  }
  return where.host;
}

bool DosCanOpenForRead(const std::string& path) {
  ResolvedPath where;
  if (ResolveDosPath(path, PathUse::kFile, &where) != DosError::kNone) return false;
  // O_NONBLOCK: a FIFO must not hold the test up; it is no file anyway.
  int fd = open(where.host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

bool DosSameDirectory(const std::string& a, const std::string& b) {
  ResolvedPath where_a, where_b;
  if (ResolveDosPath(a, PathUse::kDirectory, &where_a) != DosError::kNone) return false;
  if (ResolveDosPath(b, PathUse::kDirectory, &where_b) != DosError::kNone) return false;
  struct stat st_a {}, st_b {};
  if (stat(where_a.host.c_str(), &st_a) != 0 || stat(where_b.host.c_str(), &st_b) != 0) return false;
  return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
}

bool DosDirectoryWithin(const std::string& inner, const std::string& outer) {
  ResolvedPath where_in, where_out;
  if (ResolveDosPath(inner, PathUse::kDirectory, &where_in) != DosError::kNone) return false;
  if (ResolveDosPath(outer, PathUse::kDirectory, &where_out) != DosError::kNone) return false;
  struct stat st_out {};
  if (stat(where_out.host.c_str(), &st_out) != 0) return false;
  // The folder as the host has it, links resolved, then each folder above it.
  char* real = realpath(where_in.host.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string path = real;
  std::free(real);
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_dev == st_out.st_dev && st.st_ino == st_out.st_ino)
      return true;
    if (path == "/") return false;
    const size_t slash = path.find_last_of('/');
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
}

namespace {

int g_locked_directory = -1;

}  // namespace

DirectoryLock DosLockDirectory(const std::string& path) {
  DosReleaseDirectory();
  ResolvedPath where;
  if (ResolveDosPath(path, PathUse::kDirectory, &where) != DosError::kNone) {
    return DirectoryLock::kNoFolder;
  }
  // O_CLOEXEC: the lock is the door's, not its children's; a tape program
  // left running after the door was killed must not keep the node shut.
  const int fd = open(where.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryLock::kNoFolder;
  int done;
  do {
    done = flock(fd, LOCK_EX | LOCK_NB);
  } while (done != 0 && errno == EINTR);
  if (done != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? DirectoryLock::kHeld : DirectoryLock::kNoFolder;
  }
  g_locked_directory = fd;
  return DirectoryLock::kTaken;
}

void DosReleaseDirectory() {
  if (g_locked_directory < 0) return;
  close(g_locked_directory);
  g_locked_directory = -1;
}

bool DosIsPlainFile(const std::string& path) {
  ResolvedPath where;
  if (ResolveDosPath(path, PathUse::kFile, &where) != DosError::kNone) return false;
  struct stat st {};
  return lstat(where.host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosTryDelete(const std::string& path) {
  ResolvedPath where;
  if (ResolveDosPath(path, PathUse::kFile, &where) != DosError::kNone) return false;
  struct stat st {};
  if (lstat(where.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return unlink(where.host.c_str()) == 0;
}

void DosDelete(const std::string& path) {
  std::string host = HostFileOrFail(path);
  struct stat st {};
  // unlink() would name a directory EISDIR or EPERM; DOS says access denied.
  if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    DosFail(DosError::kAccessDenied,
            DosFileFailure(path, DosError::kAccessDenied) + ": a folder, not a file");
  }
  if (unlink(host.c_str()) != 0) {
    const int host_errno = errno;
    DosFail(DosErrorFromErrno(host_errno), DosFileFailure(path, DosError::kNone, host_errno));
  }
}

void DosCloseAllFiles() {
  // Close() takes each file out of the register: walk copies.
  std::vector<DosTextFile*> texts(OpenTextFiles().begin(), OpenTextFiles().end());
  for (DosTextFile* f : texts) f->Close();
  std::vector<DosRecordFile*> records(OpenRecordFiles().begin(), OpenRecordFiles().end());
  for (DosRecordFile* f : records) f->Close();
}

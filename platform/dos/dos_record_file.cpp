// Files read in records of 1024 bytes, with DOS's sharing modes: shared
// leaves the file to other writers; otherwise the door holds a read lock,
// which keeps out a writer that takes a lock, while the file is open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_open_files.h"

namespace {

// An open-file-description lock belongs to this open only and stays out of
// the way of any other lock the process holds; where the kernel lacks it,
// flock() serves.
bool TakeReadLock(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EINVAL) return flock(fd, LOCK_SH | LOCK_NB) == 0;
  return false;
}

}  // namespace

DosRecordFile::DosRecordFile() = default;

DosRecordFile::~DosRecordFile() { Close(); }

void DosRecordFile::Open(const std::string& path, bool shared) {
  Close();
  std::string host = HostFileOrFail(path);
  int fd;
  do {
    fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int host_errno = errno;
    DosFail(DosErrorFromErrno(host_errno), DosFileFailure(path, DosError::kNone, host_errno));
  }
  struct stat st {};
  DosError err = DosError::kNone;
  std::string why;
  if (fstat(fd, &st) != 0) {
    err = DosErrorFromErrno(errno);
    why = DosFileFailure(path, DosError::kNone, errno);
  } else if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? DosError::kAccessDenied : DosError::kFileNotFound;
    why = DosFileFailure(path, err) + (S_ISDIR(st.st_mode) ? ": a folder, not a file" : "");
  } else if (!shared && !TakeReadLock(fd)) {
    err = DosError::kAccessDenied;   // another program holds the file for writing
    why = DosFileFailure(path, err) + ": another program holds it for writing";
  }
  if (err != DosError::kNone) {
    close(fd);
    DosFail(err, why);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  RegisterOpenFile(this);
}

long DosRecordFile::Size() {
  if (fd_ < 0) DosFail(DosError::kFileNotOpen);
  struct stat st {};
  if (fstat(fd_, &st) != 0) DosFail(DosErrorFromErrno(errno));
  return static_cast<long>(st.st_size);
}

size_t DosRecordFile::ReadRecord(long index, uint8_t* buffer) {
  if (fd_ < 0) DosFail(DosError::kFileNotOpen);
  if (index < 0) DosFail(DosError::kReadPastEnd);
  off_t at = static_cast<off_t>(index) * static_cast<off_t>(kRecordSize);
  size_t got = 0;
  while (got < kRecordSize) {
    ssize_t n = pread(fd_, buffer + got, kRecordSize - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) DosFail(DosErrorFromErrno(errno));
    if (n == 0) break;   // the end of the file: a short (or empty) record
    got += static_cast<size_t>(n);
  }
  return got;
}

void DosRecordFile::Close() {
  if (fd_ >= 0) {
    close(fd_);   // the lock goes with the descriptor
    ForgetOpenFile(this);
  }
  fd_ = -1;
}

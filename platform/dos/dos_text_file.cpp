// Text files by lines.  Lines end in CR LF or LF alone when read (BBSes on
// Linux write both) and in CR LF when written; every line goes out with one
// write(), so on a file opened for appending two nodes' lines never mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_open_files.h"

namespace {

constexpr size_t kReadChunk = 4096;

int OpenOrFail(const std::string& path, int flags) {
  std::string host = HostFileOrFail(path);
  int fd;
  do {
    fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) DosFail(DosErrorFromErrno(errno));
  return fd;
}

// A write that stops short leaves part of a line behind.  Cut the file back
// to where it was, unless someone else has written after us since.
void CutBack(int fd, ssize_t written) {
  off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat st {};
  if (end < written || fstat(fd, &st) != 0 || st.st_size != end) return;
  (void)ftruncate(fd, end - written);
}

void WriteOnce(int fd, const std::string& bytes) {
  if (fd < 0) DosFail(kErrFileNotOpen);
  if (bytes.empty()) return;
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) DosFail(DosErrorFromErrno(errno));
  if (static_cast<size_t>(n) < bytes.size()) {
    // A regular file only takes less than it was given when the disk (or the
    // file size limit) is full.
    CutBack(fd, n);
    DosFail(kErrDiskFull);
  }
}

}  // namespace

DosTextFile::DosTextFile() = default;

DosTextFile::~DosTextFile() { Close(); }

void DosTextFile::OpenRead(const std::string& path) {
  Close();
  int fd = OpenOrFail(path, O_RDONLY | O_NONBLOCK);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? kErrAccessDenied : kErrFileNotFound;
    close(fd);
    DosFail(err);
  }
  // Blocking again: O_NONBLOCK only kept a FIFO from holding up the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  RegisterOpenFile(this);
}

void DosTextFile::Create(const std::string& path) {
  Close();
  fd_ = OpenOrFail(path, O_WRONLY | O_CREAT | O_TRUNC);
  RegisterOpenFile(this);
}

void DosTextFile::Append(const std::string& path) {
  Close();
  fd_ = OpenOrFail(path, O_WRONLY | O_CREAT | O_APPEND);
  RegisterOpenFile(this);
}

bool DosTextFile::Fill() {
  if (at_end_ || fd_ < 0) return false;
  char chunk[kReadChunk];
  ssize_t n;
  do {
    n = read(fd_, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) DosFail(DosErrorFromErrno(errno));
  if (n == 0) {
    at_end_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

bool DosTextFile::Eof() {
  if (fd_ < 0) return true;
  return pos_ >= buffer_.size() && !Fill();
}

std::string DosTextFile::ReadLine() {
  if (fd_ < 0) DosFail(kErrFileNotOpen);
  buffer_.erase(0, pos_);
  pos_ = 0;
  size_t scanned = 0;
  for (;;) {
    size_t lf = buffer_.find('\n', scanned);
    if (lf != std::string::npos) {
      pos_ = lf + 1;
      size_t end = (lf > 0 && buffer_[lf - 1] == '\r') ? lf - 1 : lf;
      return buffer_.substr(0, end);
    }
    scanned = buffer_.size();
    if (!Fill()) break;
  }
  if (buffer_.empty()) DosFail(kErrReadPastEnd);
  // The last line has no line end: it still counts.
  pos_ = buffer_.size();
  return buffer_;
}

void DosTextFile::WriteLine(const std::string& text) { WriteOnce(fd_, text + "\r\n"); }

void DosTextFile::Write(const std::string& text) { WriteOnce(fd_, text); }

void DosTextFile::Close() {
  if (fd_ >= 0) {
    close(fd_);
    ForgetOpenFile(this);
  }
  fd_ = -1;
  buffer_.clear();
  pos_ = 0;
  at_end_ = false;
}

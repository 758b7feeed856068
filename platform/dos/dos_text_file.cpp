// Text files by lines.  Lines end in CR LF or LF alone when read (BBSes on
// Linux write both) and in CR LF when written; every line goes out with one
// write(), so on a file opened for appending two nodes' lines never mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_open_files.h"
#include "platform/dos/guarded_open.h"

namespace {

constexpr size_t kReadChunk = 4096;

int OpenHost(const std::string& host, int flags) {
  int fd;
  do {
    fd = open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

[[noreturn]] void OpenFailed(const std::string& path, int host_errno) {
  std::string why = DosFileFailure(path, DosError::kNone, host_errno);
  if (host_errno == ELOOP) why += " (a symbolic link where the door keeps a file of its own)";
  DosFail(DosErrorFromErrno(host_errno), why);
}

int OpenOrFail(const std::string& path, int flags, std::string* host_path) {
  std::string host = HostFileOrFail(path);
  const int fd = OpenHost(host, flags);
  if (fd < 0) OpenFailed(path, errno);
  *host_path = host;
  return fd;
}

// Opened to be written: where other users may write the folder, a link at
// the name is refused (platform/dos/guarded_open.h).
int OpenForWritingOrFail(const std::string& path, int flags, std::string* host_path) {
  std::string host = HostFileOrFail(path);
  std::string why;
  const int fd = OpenGuarded(host, flags, 0666, &why);
  if (fd < 0 && !why.empty()) DosFail(DosError::kAccessDenied, why);
  if (fd < 0) OpenFailed(path, errno);
  *host_path = host;
  return fd;
}

// "NAME" and "in DIR" of a file opened as dos_path at host.
std::string Subject(const std::string& dos_path) {
  size_t cut = dos_path.find_last_of("\\/:");
  return cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
}

std::string InDir(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return " in " + (slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : host.substr(0, slash));
}

// A write that stops short leaves part of a line behind.  Cut the file back
// to where it was, unless someone else has written after us since.
void CutBack(int fd, ssize_t written) {
  off_t end = lseek(fd, 0, SEEK_CUR);
  struct stat st {};
  if (end < written || fstat(fd, &st) != 0 || st.st_size != end) return;
  (void)ftruncate(fd, end - written);
}

// what: the file, for the message ("ACTIVITY.LOG in /srv/bbs/work").
void WriteOnce(int fd, const std::string& bytes, const std::string& name, const std::string& in) {
  if (fd < 0) DosFail(DosError::kFileNotOpen, name + ": written before it was opened");
  if (bytes.empty()) return;
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int host_errno = errno;
    DosFail(DosErrorFromErrno(host_errno), name + ": " + std::strerror(host_errno) + in);
  }
  if (static_cast<size_t>(n) < bytes.size()) {
    // A regular file only takes less than it was given when the disk (or the
    // file size limit) is full.
    CutBack(fd, n);
    DosFail(DosError::kDiskFull, name + ": disk full" + in);
  }
}

}  // namespace

DosTextFile::DosTextFile() = default;

DosTextFile::~DosTextFile() { Close(); }

void DosTextFile::OpenRead(const std::string& path) { OpenReadWith(path, 0); }

void DosTextFile::OpenReadOwn(const std::string& path) { OpenReadWith(path, O_NOFOLLOW); }

void DosTextFile::OpenReadWith(const std::string& path, int flags) {
  Close();
  std::string host;
  int fd = OpenOrFail(path, O_RDONLY | O_NONBLOCK | flags, &host);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    close(fd);
    DosFail(folder ? DosError::kAccessDenied : DosError::kFileNotFound,
            Subject(path) + (folder ? ": a folder, not a file," : ": not a plain file") + InDir(host));
  }
  // Blocking again: O_NONBLOCK only kept a FIFO from holding up the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  Opened(path, host);
}

void DosTextFile::Create(const std::string& path) {
  Close();
  std::string host;
  fd_ = OpenForWritingOrFail(path, O_WRONLY | O_CREAT | O_TRUNC, &host);
  Opened(path, host);
}

void DosTextFile::CreateOwn(const std::string& path) {
  Close();
  const std::string host = HostFileOrFail(path);
  // Never through what is there: O_TRUNC would cut a linked file down.  The
  // door holds its WorkDir alone, so nothing of its own can come between.
  if (unlink(host.c_str()) != 0 && errno != ENOENT) OpenFailed(path, errno);
  fd_ = OpenHost(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (fd_ < 0) OpenFailed(path, errno);
  Opened(path, host);
}

void DosTextFile::Append(const std::string& path) {
  Close();
  std::string host;
  fd_ = OpenForWritingOrFail(path, O_WRONLY | O_CREAT | O_APPEND, &host);
  Opened(path, host);
}

void DosTextFile::Opened(const std::string& path, const std::string& host) {
  name_ = Subject(path);
  in_ = InDir(host);
  lines_read_ = 0;
  longest_line_ = static_cast<size_t>(-1);
  RegisterOpenFile(this);
}

bool DosTextFile::Fill() {
  if (at_end_ || fd_ < 0) return false;
  char chunk[kReadChunk];
  ssize_t n;
  do {
    n = read(fd_, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int host_errno = errno;
    DosFail(DosErrorFromErrno(host_errno), name_ + ": " + std::strerror(host_errno) + in_);
  }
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
  if (fd_ < 0) DosFail(DosError::kFileNotOpen, "a file read before it was opened");
  buffer_.erase(0, pos_);
  pos_ = 0;
  size_t scanned = 0;
  for (;;) {
    size_t lf = buffer_.find('\n', scanned);
    if (lf != std::string::npos) {
      size_t end = (lf > 0 && buffer_[lf - 1] == '\r') ? lf - 1 : lf;
      if (end > longest_line_) LineTooLong();
      pos_ = lf + 1;
      ++lines_read_;
      return buffer_.substr(0, end);
    }
    scanned = buffer_.size();
    // One more for the CR of a line that is just long enough.
    if (scanned > 0 && scanned - 1 > longest_line_) LineTooLong();
    if (!Fill()) break;
  }
  if (buffer_.empty()) {
    DosFail(DosError::kReadPastEnd,
            name_ +
                (lines_read_ == 0 ? ": the file is empty"
                                  : ": ends after line " + std::to_string(lines_read_)) +
                in_);
  }
  if (buffer_.size() > longest_line_) LineTooLong();
  // The last line has no line end: it still counts.
  pos_ = buffer_.size();
  ++lines_read_;
  return buffer_;
}

void DosTextFile::LineTooLong() const {
  DosFail(DosError::kOverflow, name_ + " line " + std::to_string(lines_read_ + 1) +
                                   ": longer than " + std::to_string(longest_line_) +
                                   " characters" + in_);
}

void DosTextFile::WriteLine(const std::string& text) { WriteOnce(fd_, text + "\r\n", name_, in_); }

void DosTextFile::Write(const std::string& text) { WriteOnce(fd_, text, name_, in_); }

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

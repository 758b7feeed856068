// The one error exit and the one place where host errors become the door's
// error numbers.
#include "platform/dos/dos_errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/failure_report.h"

namespace {

ErrorExitHandler g_error_exit = nullptr;

}  // namespace

void InstallErrorExit(ErrorExitHandler handler) { g_error_exit = handler; }

void DosFail(int error_number) {
  if (g_error_exit != nullptr) g_error_exit(error_number);
  // No exit installed (or it came back): a program that cannot go on with
  // its files still says why before it stops.
  std::string cause = FailureCause();
  if (cause.empty()) cause = DosErrorText(error_number);
  std::fprintf(stderr, "File or directory error # %d: %s\n", error_number, cause.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void DosFail(int error_number, const std::string& cause) {
  NoteFailure(cause);
  DosFail(error_number);
}

std::string DosErrorText(int error_number) {
  switch (error_number) {
    case kErrFileNotFound: return "no such file";
    case kErrPathNotFound: return "no such folder";
    case kErrTooManyFiles: return "too many open files";
    case kErrAccessDenied: return "access denied";
    case kErrBadFileName: return "bad file name";
    case kErrReadPastEnd: return "input past the end of a file";
    case kErrFileNotOpen: return "file not open";
    case kErrDiskFull: return "disk full";
    case kErrBadNumber: return "invalid number";
    case kErrWriteProtected: return "disk write-protected";
    case kErrNotReady: return "drive not ready";
    case kErrDeviceIo: return "device I/O error";
    case kErrOverflow: return "a number too large for its field";
    default: return "error " + std::to_string(error_number);
  }
}

int DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    // DOS has no permission bits; a directory opened as a file, a file that
    // another program holds locked and a file we may not touch all read as
    // "access denied" there.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return kErrAccessDenied;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
      return kErrBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EROFS:
      return kErrWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
      return kErrNotReady;
    case EBADF:
      return kErrFileNotOpen;
    default:
      return kErrDeviceIo;
  }
}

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

void DosFail(DosError error) {
  if (g_error_exit != nullptr) g_error_exit(error);
  // No exit installed (or it came back): a program that cannot go on with
  // its files still says why before it stops.
  std::string cause = FailureCause();
  if (cause.empty()) cause = DosErrorText(error);
  std::fprintf(stderr, "File or directory error # %d: %s\n", DosErrorNumber(error), cause.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void DosFail(DosError error, const std::string& cause) {
  NoteFailure(cause);
  DosFail(error);
}

std::string DosErrorText(DosError error) {
  switch (error) {
    case DosError::kFileNotFound: return "no such file";
    case DosError::kPathNotFound: return "no such folder";
    case DosError::kTooManyFiles: return "too many open files";
    case DosError::kAccessDenied: return "access denied";
    case DosError::kBadFileName: return "bad file name";
    case DosError::kReadPastEnd: return "input past the end of a file";
    case DosError::kFileNotOpen: return "file not open";
    case DosError::kDiskFull: return "disk full";
    case DosError::kBadNumber: return "invalid number";
    case DosError::kWriteProtected: return "disk write-protected";
    case DosError::kNotReady: return "drive not ready";
    case DosError::kDeviceIo: return "device I/O error";
    case DosError::kOverflow: return "a number too large for its field";
    case DosError::kNone: break;
  }
  return "error " + std::to_string(DosErrorNumber(error));
}

DosError DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyFiles;
    // DOS has no permission bits; a directory opened as a file, a file that
    // another program holds locked and a file we may not touch all read as
    // "access denied" there.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return DosError::kAccessDenied;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
      return DosError::kBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::kDiskFull;
    case EROFS:
      return DosError::kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
      return DosError::kNotReady;
    case EBADF:
      return DosError::kFileNotOpen;
    default:
      return DosError::kDeviceIo;
  }
}

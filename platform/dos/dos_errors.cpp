// The one error exit and the one place where host errors become the door's
// error numbers.
#include "platform/dos/dos_errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

ErrorExitHandler g_error_exit = nullptr;

}  // namespace

void InstallErrorExit(ErrorExitHandler handler) { g_error_exit = handler; }

void DosFail(int error_number) {
  if (g_error_exit != nullptr) g_error_exit(error_number);
  // No exit installed (or it came back): a program that cannot go on with
  // its files still says why before it stops.
  std::fprintf(stderr, "File or directory error # %d\n", error_number);
  std::fflush(stderr);
  std::_Exit(1);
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

// The door's error numbers: one per kind of failing file or directory
// operation.  The numbers are the ones a DOS program of this kind reports, so
// a sysop who has seen them before reads them the same way.  The README
// carries this table.
#pragma once

#include <string>

enum DosError : int {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyFiles = 4,
  kErrAccessDenied = 5,
  kErrBadFileName = 123,
  kErrReadPastEnd = 100,   // input past the end of a file
  kErrFileNotOpen = 103,   // a read or write on a file that is not open
  kErrDiskFull = 101,
  kErrBadNumber = 106,
  kErrWriteProtected = 150,
  kErrNotReady = 152,      // drive not ready (an unmapped drive letter)
  kErrDeviceIo = 162,      // the device failed (EIO)
  kErrOverflow = 215,      // a number too large for its field
};

// The error exit: reached with the error number whenever a file or directory
// operation fails.  The application installs it first thing; it never returns.
using ErrorExitHandler = void (*)(int error_number);
void InstallErrorExit(ErrorExitHandler handler);
[[noreturn]] void DosFail(int error_number);
// The same with what failed and where noted first (platform/failure_report.h):
// the sysop reads the cause under the error number.
[[noreturn]] void DosFail(int error_number, const std::string& cause);
// A few words for an error number ("no such file"), for a failure whose
// operation noted no cause of its own.
std::string DosErrorText(int error_number);

// Maps a host errno to the door's error number.
int DosErrorFromErrno(int host_errno);

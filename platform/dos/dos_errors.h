// The door's error numbers: one per kind of failing file or directory
// operation.  The numbers are the ones a DOS program of this kind reports, so
// a sysop who has seen them before reads them the same way.  The README
// carries this table.
#pragma once

#include <string>

enum class DosError : int {
  kNone = 0,             // done: no error
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyFiles = 4,
  kAccessDenied = 5,
  kBadFileName = 123,
  kReadPastEnd = 100,    // input past the end of a file
  kFileNotOpen = 103,    // a read or write on a file that is not open
  kDiskFull = 101,
  kBadNumber = 106,
  kWriteProtected = 150,
  kNotReady = 152,       // drive not ready (an unmapped drive letter)
  kDeviceIo = 162,       // the device failed (EIO)
  kOverflow = 215,       // a number too large for its field
};

// The number as the sysop reads it in "Error # = N".
constexpr int DosErrorNumber(DosError error) { return static_cast<int>(error); }

// The error exit: reached with the error number whenever a file or directory
// operation fails.  The application installs it first thing; it never returns.
using ErrorExitHandler = void (*)(DosError error);
void InstallErrorExit(ErrorExitHandler handler);
[[noreturn]] void DosFail(DosError error);
// The same with what failed and where noted first (platform/failure_report.h):
// the sysop reads the cause under the error number.
[[noreturn]] void DosFail(DosError error, const std::string& cause);
// A few words for an error number ("no such file"), for a failure whose
// operation noted no cause of its own.
std::string DosErrorText(DosError error);

// Maps a host errno to the door's error number: the one place where a host
// error becomes one of ours.
DosError DosErrorFromErrno(int host_errno);

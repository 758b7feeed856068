// The DOS path personality and file services over the host file system.
//
// Paths may use "\" or "/", may start with a drive letter and a colon, and
// are matched case-insensitively component by component.  Every failure goes
// to the installed error exit (platform/dos/dos_errors.h) with its number; none
// of these functions returns a failure to its caller unless it says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/dos/drive_roots.h"

// --- drives and directories ----------------------------------------------

// Takes the drive map; every drive's current directory starts at its root, and the current drive becomes the drive
// holding the process's working directory (C: when none maps it, with the
// directory set from the working directory).
void DosInitDrives(const DriveRoots& roots);

// The host path for a DOS path, resolved case-insensitively against what
// exists (a last component that does not exist is kept as written, so new
// files can be created).  On failure returns "" and sets *error.
std::string DosHostPath(const std::string& dos_path, DosError* error);

// A host directory as a configuration file writes it ("\" or "/" between
// names, doubled and trailing ones allowed) as the one host path it stands
// for: from "/", a single "/" between names, "/" itself kept.
std::string DosCleanHostPath(const std::string& written);
// The host file as named, else the one entry of its folder whose name
// matches it ignoring case, as every DOS name is matched; "" when none does.
std::string DosFindHostFile(const std::string& host_path);

int DosCurrentDrive();                       // 0 = A
// Makes the drive current when it is mapped; false (nothing changed) if not.
bool DosSelectDrive(int drive_index);
// The current directory of a drive as DOS reports it: no drive, no leading
// backslash, "\" between components, "" for the root.  false when the drive
// is not mapped.
bool DosCurrentDir(int drive_index, std::string* dir);
// Changes the current directory of the drive the path names (or of the
// current drive); does not change the current drive.  Error exit on failure.
void DosChDir(const std::string& path);
// The same, but returns the error (DosError::kNone: done) instead of failing.
DosError DosTryChDir(const std::string& path);
// true when both paths name one existing directory, however each is written
// (another drive, another case, a link).
bool DosSameDirectory(const std::string& a, const std::string& b);
// true when the existing directory `inner` is `outer` or lies anywhere
// below it, however each is written.
bool DosDirectoryWithin(const std::string& inner, const std::string& outer);

enum class DirectoryLock {
  kTaken,      // this program holds it now
  kHeld,       // another program holds it
  kNoFolder,   // the directory cannot be opened; nothing is held
};
// Takes an exclusive lock on the directory, as SHARE locks a file, and holds
// it until the program ends or DosReleaseDirectory.  Nothing in the directory
// is touched.  One directory at a time.
DirectoryLock DosLockDirectory(const std::string& path);
void DosReleaseDirectory();

// --- what failed, in the sysop's words (platform/failure_report.h) --------

// Why an operation on the file dos_path failed with the door's error number
// (host_errno: the host's own reason, when there was one), found by looking
// at the path again: "USERINFO.DAT: no such file in /srv/bbs/user",
// "D:\BBS\DOOR.SYS: no such folder /srv/bbs/BBS", "E:\X: drive E: is not
// mapped in HOST.CNF".
std::string DosFileFailure(const std::string& dos_path, DosError error, int host_errno = 0);
// The same for a directory named by the whole path (a directory change).
std::string DosFolderFailure(const std::string& dos_path, DosError error, int host_errno = 0);
// Why the file cannot be opened for reading; "" when it can.
std::string DosWhyNotReadable(const std::string& dos_path);
// Why no file can be made in the folder dos_dir by this program's user;
// "" when one can.
std::string DosWhyNotWritable(const std::string& dos_dir);
// The door's own "change to X": X becomes its drive's current directory and
// that drive the current drive, so that a relative name is always resolved
// in the directory the door last changed to.  Error exit on failure.
void DosEnterDir(const std::string& path);
DosError DosTryEnterDir(const std::string& path);

// The current drive and every drive's current directory, to go back to
// after a batch file, whatever its drive and CD lines did.
struct DosDriveState {
  int current = 2;
  std::vector<std::string> dirs[26];
  std::string outside_start;
};
DosDriveState DosSaveDrives();
// Puts them back; the process follows the current drive's directory again.
void DosRestoreDrives(const DosDriveState& state);

// --- files ---------------------------------------------------------------

// true when the path names a regular file that can be opened for reading.
bool DosCanOpenForRead(const std::string& path);
// true when the path itself (not what a link there points to) is a regular
// file.
bool DosIsPlainFile(const std::string& path);
// Deletes a file.  Error exit on failure.
void DosDelete(const std::string& path);
// Deletes a file (a link itself, never what it points to) when there is one;
// false when none was deleted.
bool DosTryDelete(const std::string& path);
// Closes every file the door holds open (DosTextFile, DosRecordFile).
void DosCloseAllFiles();

// A text file read by lines (CR LF or LF, a last line without its line end
// counts) or written by lines (each line and its CR LF in one write).
class DosTextFile {
 public:
  DosTextFile();
  ~DosTextFile();
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;

  void OpenRead(const std::string& path);   // error exit on failure
  void Create(const std::string& path);     // replaces an older file
  // The door's own work files, which nobody else has reason to replace by a
  // link: a symbolic link at the path is never followed.  Reading one is an
  // error exit; creating one replaces whatever is at the path (a link, a
  // second name of another file, a FIFO) by a new file of the door's own,
  // and leaves what it pointed to alone.
  void OpenReadOwn(const std::string& path);
  void CreateOwn(const std::string& path);
  void Append(const std::string& path);     // created when missing
  bool IsOpen() const { return fd_ >= 0; }
  // From now on a line longer than `longest` characters (a file from
  // outside: a drop file) is not read into memory but the overflow error
  // exit, naming the file and the line.
  void BoundLines(size_t longest) { longest_line_ = longest; }
  // true when no byte is left to read.
  bool Eof();
  // The next line without its line end; error exit past the end of the file.
  std::string ReadLine();
  // Writes text + CR LF with one write.  Error exit on failure (disk full).
  void WriteLine(const std::string& text);
  // Writes text as it is, with one write.
  void Write(const std::string& text);
  void Close();
  // The number of the line ReadLine gave last (1 for the first); 0 before.
  int LineNumber() const { return lines_read_; }
  // The file's name as opened, without its folders, for messages.
  const std::string& Name() const { return name_; }

 private:
  bool Fill();
  [[noreturn]] void LineTooLong() const;
  void OpenReadWith(const std::string& path, int flags);
  void Opened(const std::string& path, const std::string& host);
  int fd_ = -1;
  std::string name_;   // for messages: the name as opened and " in <host dir>"
  std::string in_;
  int lines_read_ = 0;
  size_t longest_line_ = static_cast<size_t>(-1);
  std::string buffer_;
  size_t pos_ = 0;
  bool at_end_ = false;
};

// A file read in records of 1024 bytes.
class DosRecordFile {
 public:
  static constexpr size_t kRecordSize = 1024;
  DosRecordFile();
  ~DosRecordFile();
  DosRecordFile(const DosRecordFile&) = delete;
  DosRecordFile& operator=(const DosRecordFile&) = delete;

  // shared: other programs may keep the file open and write it meanwhile.
  // Otherwise the door holds a read lock on it while it is open.
  void Open(const std::string& path, bool shared);   // error exit on failure
  long Size();
  // Reads record `index` (0-based) into buffer; returns the bytes read.
  size_t ReadRecord(long index, uint8_t* buffer);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/*
 * Finds the door's record beside a parameter file and appends one stamp line per call, opening and
 * closing it each time.
 */
#include "tools/restore_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string RecordBeside(const std::string& rpf_dos_path) {
  const size_t sep = rpf_dos_path.find_last_of("\\/");
  // The separator stays: C:\WORK\RESTORE.RPF gives C:\WORK\CALLER.DAT.
  if (sep != std::string::npos) return rpf_dos_path.substr(0, sep + 1) + kDoorRecordName;
  // "C:RESTORE.RPF": the record is in that drive's current folder too.
  if (rpf_dos_path.size() >= 2 && rpf_dos_path[1] == ':')
    return rpf_dos_path.substr(0, 2) + kDoorRecordName;
  return kDoorRecordName;
}

bool RestoreRecord::Note(const std::string& name, const FileStamp& stamp) const {
  if (path_.empty()) return false;
  // Without O_CREAT a missing record fails here; O_NONBLOCK keeps a FIFO from stalling the open
  // before fstat can reject it.
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool noted = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (noted) {
    const std::string line = FileStampLine(name, stamp) + "\r\n";
    ssize_t wrote;
    do {
      wrote = write(fd, line.data(), line.size());
    } while (wrote < 0 && errno == EINTR);
    // A short write is not continued and counts as not noted.
    noted = wrote == static_cast<ssize_t>(line.size());
  }
  close(fd);
  return noted;
}

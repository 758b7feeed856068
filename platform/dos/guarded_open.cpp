/*
 * Opens a file relative to a descriptor of its folder, adding O_NOFOLLOW when the folder's owner
 * or mode lets other users write there. That same verdict decides whether an ELOOP failure is
 * explained in why, which is how a caller tells a refused link from an ordinary failure.
 */
#include "platform/dos/guarded_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::string FolderOf(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

bool OthersMayWrite(const struct stat& folder) {
  const uid_t owner = folder.st_uid;
  if (owner != geteuid() && owner != 0) return true;
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string Refusal(const std::string& host, const std::string& folder, const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return host + ": a symbolic link in " + folder + " (owner uid " + std::to_string(st.st_uid) +
         ", mode " + mode + "), a folder other users may write: not followed";
}

}  // namespace

bool OthersMayWrite(const std::string& host_folder) {
  struct stat st {};
  return stat(host_folder.c_str(), &st) != 0 || OthersMayWrite(st);
}

int OpenGuarded(const std::string& host, int flags, mode_t mode, std::string* why) {
  why->clear();
  const std::string folder = FolderOf(host);
  // The folder is looked at and the file opened in it through one
  // descriptor, so the folder cannot be swapped in between.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st {};
  // When fstat() fails nothing is known about the folder, so the stricter rule applies.
  const bool guarded = fstat(dir, &st) != 0 || OthersMayWrite(st);
  // Without a slash, npos + 1 wraps to 0 and the whole of host is the name, matching the folder
  // ".".
  const std::string name = host.substr(host.find_last_of('/') + 1);
  int fd;
  do {
    fd = openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOCTTY | (guarded ? O_NOFOLLOW : 0),
                mode);
  } while (fd < 0 && errno == EINTR);
  // Building the refusal text and close() may change errno, so it is kept here and put back for
  // the caller.
  const int saved = errno;
  if (fd < 0 && guarded && saved == ELOOP) *why = Refusal(host, folder, st);
  close(dir);
  errno = saved;
  return fd;
}

// One tape drive serves every node of the BBS, so a restore holds the tape
// for itself from the first rewind to the last member read.  An archive file
// is locked itself (flock).  A tape device cannot be: the tape driver lets
// one program at a time open it, and tar must open it while we hold the
// lock, so a device is locked through a lock file named after it in
// /run/lock (or /tmp where that is missing).
#pragma once

#include <functional>
#include <string>

class TapeLock {
 public:
  TapeLock() = default;
  ~TapeLock();
  TapeLock(const TapeLock&) = delete;
  TapeLock& operator=(const TapeLock&) = delete;

  // The file whose lock stands for the tape.
  static std::string LockPathFor(const std::string& tape, bool is_device);

  // Takes the lock; when another holds it, calls on_wait once and then
  // sleeps until the lock is free.  false with a message when the lock
  // file cannot be opened.
  bool Acquire(const std::string& tape, bool is_device, const std::function<void()>& on_wait,
               std::string* error);
  void Release();

 private:
  int fd_ = -1;
};

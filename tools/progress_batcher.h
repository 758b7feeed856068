// sz reports its progress after every block it sends, two small writes a
// kilobyte.  Straight onto the door's pty that is thousands of writes a
// megabyte, each waking the door to draw it, and the writes hold sz up: a
// third more time for a large file.  The report passes through a pipe here
// instead and goes on in batches, at most one write every kBatchMs; every
// byte of it arrives, in order.
#pragma once

#include <string>
#include <thread>

class ProgressBatcher {
 public:
  static constexpr int kBatchMs = 50;
  static constexpr int kPipeBytes = 1 << 20;

  // to_fd: where the report goes (not closed here).
  explicit ProgressBatcher(int to_fd);
  // Finish().
  ~ProgressBatcher();
  ProgressBatcher(const ProgressBatcher&) = delete;
  ProgressBatcher& operator=(const ProgressBatcher&) = delete;

  // The end for the program's standard error; -1 when no pipe could be
  // made (then the program writes to to_fd itself).
  int WriteFd() const { return write_fd_; }
  // The program has started with WriteFd() as its stream: our copy closes,
  // so that its end is the pipe's end.
  void Started();
  // Waits until everything written before the program ended has gone on,
  // then ends the thread.  Call once the program has been reaped: what
  // anything else still holding the pipe writes later is left out.
  void Finish();

 private:
  void Run();

  const int to_fd_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  int stop_fd_ = -1;
  std::thread thread_;
};

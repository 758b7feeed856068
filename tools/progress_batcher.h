// What the sysop's window shows of a download: sz's own messages (the file
// it sends, its retries, how the transfer ended) and the count of bytes the
// relay has handed to the caller.  sz runs without its progress report: it
// writes one after every block, two small writes a kilobyte, and those
// writes alone cost a large file a sixth of its time.  The count stands in
// for it, at most once every kBatchMs; sz's messages pass through a pipe
// here and go on in batches at the same pace, every byte, in order.
#pragma once

#include <atomic>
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

  // Where the relay keeps the count of bytes sent; reported while it moves.
  std::atomic<long long>* Sent() { return &sent_; }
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
  // Puts the count ahead of what the program said since the last batch,
  // once the count has moved.
  void AddCount(std::string* pending);
  // Writes the count, if it moved, and what is pending; false for nothing.
  bool SendBatch(std::string* pending);

  const int to_fd_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  int stop_fd_ = -1;
  std::atomic<long long> sent_{0};
  long long reported_ = 0;
  bool mid_line_ = false;  // what went last ended with no line end
  std::thread thread_;
};

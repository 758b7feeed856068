// What every kind of caller's line shares: one descriptor to read (and one
// to write, often the same), a receive thread in the role of the UART's
// receive interrupt, the idle wait's wake-up, pausing for child programs and
// the carrier as the thread sees it.  Each kind of line (a serial device,
// stdin/stdout, an inherited descriptor, a TCP connection) is a small class
// over this one that says how the line is opened, given back and tested.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/line_codec.h"
#include "platform/linux/line_queue.h"
#include "platform/services.h"

class DescriptorLine : public SerialLine {
 public:
  DescriptorLine();
  ~DescriptorLine() override;

  bool Open(int port_index, Receiver receiver) final;
  bool IsOpen() const final { return in_fd_ >= 0; }
  // A line that is no serial port has no speed or framing of its own: the
  // drop file's speed is taken as given.
  bool Apply(const LineSettings& settings) override;
  size_t Write(const uint8_t* bytes, size_t count, int hold_ms) final;
  bool Carrier() final;
  void PauseReceive() final;
  void ResumeReceive() final;
  void DiscardInput() final;
  void Close() final;
  int WakeFd() const final { return wake_fd_; }
  bool CarrierLossWakes() const final { return CarrierSeenByThread(); }
  void ClearWake() final;
  int HoldReceive() final;
  void ReleaseReceive(bool readable) final;
  std::string DevicePath() const override { return std::string(); }
  bool IsSerialPort() const override { return false; }
  bool Telnet() const override { return codec_ != nullptr; }
  bool GathersSends() const override { return true; }
  int InputFd() const override { return in_fd_; }
  int OutputFd() const override { return out_fd_; }

  // The codec between the line and the driver; taken before Open.
  void SetCodec(std::unique_ptr<LineCodec> codec);

 protected:
  // Makes the line ready for the port the driver asks for: *in and *out
  // (the same descriptor for a device or a socket).  false when it cannot.
  virtual bool Attach(int port_index, int* in_fd, int* out_fd) = 0;
  // Gives the line back as it was found (a tty's modes) and closes what the
  // door opened itself; never what the BBS handed it.
  virtual void Detach(int in_fd, int out_fd) = 0;
  // A carrier signal of the line's own (DCD, SIGHUP); true when it has none.
  virtual bool SignalCarrier(int /*fd*/) { return true; }
  // Whether the receive thread's view (EOF, hang-up) is all there is to the
  // carrier; a device with DCD is asked every time instead.
  virtual bool CarrierSeenByThread() const { return true; }
  // Throws away what the descriptor holds unread.
  virtual void FlushInput(int fd);
  // Subclasses call this in their destructor, while Detach still exists.
  void CloseBeforeDestruction() { Close(); }

 private:
  void ReceiveLoop();
  void ReceiveStep();
  void PollStep(bool gone, bool held);
  // on_thread: the receive thread, which wakes the idle wait after each
  // batch; the main line reads only from the idle wait, which needs none.
  void DrainDevice(bool on_thread);
  void Deliver(const uint8_t* bytes, size_t count);
  bool LeftToMainLine();
  bool WatchInput();
  bool Interrupted();
  void HangUp();
  bool WaitWritable(int hold_ms);
  size_t WriteWire(const uint8_t* bytes, size_t count, int hold_ms);
  bool FlushQueue(int hold_ms);
  void SendReplies();
  void HoldThreadOut(std::unique_lock<std::mutex>& lock);

  const int wake_fd_;
  const int control_fd_;
  // The receive thread's wait: the control eventfd and, while the line is
  // open, the line as an exclusive waiter (see WatchInput).
  const int epoll_fd_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool in_socket_ = false;
  bool out_socket_ = false;
  bool drain_ = false;       // the line is non-blocking: read until empty
  bool input_watched_ = false;  // the line is in epoll_fd_
  Receiver receiver_;
  std::unique_ptr<LineCodec> codec_;
  // With a codec: what the line has not taken yet, the replies included.
  std::unique_ptr<LineQueue> queue_;
  std::thread thread_;
  // One reader at a time (the receive thread, the idle wait), each batch
  // read and delivered as one step, so that bytes reach the handler in order.
  std::mutex read_mutex_;
  std::mutex write_mutex_;  // one writer at a time: the main line's sends, the replies
  std::atomic<bool> hung_up_{false};
  // The receive thread is not reading the line (a child program has it, or
  // it is stopped): it cannot see a hang-up then, so Carrier() asks.
  std::atomic<bool> not_watching_{true};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;      // guarded by mutex_
  bool paused_ = false;    // guarded by mutex_
  bool reading_ = false;   // guarded by mutex_: the thread is in its read step
  // Set and cleared under mutex_ (the thread may sleep on it): the idle
  // wait reads the line (HoldReceive), and the thread, woken by the same
  // bytes, leaves them to it.
  std::atomic<bool> main_reads_{false};
  bool thread_left_ = false;  // guarded by mutex_: it waits in LeftToMainLine
  // How often the idle wait has given the line back; changed under mutex_.
  std::atomic<uint64_t> releases_{0};
};

// The receive thread and the rest that every kind of line shares.
//
// The thread sleeps in epoll_wait() on the line and on a control eventfd; when
// bytes arrive it reads what is there, hands it (decoded, when a codec sits
// on the line) to the driver's handler and signals the wake eventfd, so the
// door's idle wait returns at once.  Pausing (a child program has the line)
// goes through the control eventfd and a handshake, so that PauseReceive
// returns only when the thread is out of its read step and will not read
// again until resumed.
#include "platform/linux/descriptor_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

#include "platform/linux/factories.h"
#include "platform/linux/telnet_codec.h"
#include "platform/linux/termination_signals.h"

namespace {

int64_t MonotonicNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How much of a send is encoded into the queue at a time, so that the
// queue goes over its room by little.
constexpr size_t kPutPiece = size_t{16} * 1024;

// How long the receive thread yields to the idle wait reading a key before
// it sleeps until the line is given back.
constexpr std::chrono::microseconds kLeaveSpin{50};

// While the line holds output back, test the carrier this often so that a
// caller who has gone does not hold the door in a send for ever.
constexpr int kWriteCarrierCheckMs = 1000;

// How long the next wait for room may be: a carrier test's interval, cut
// short by the deadline (-1: none).
int WaitSliceMs(int64_t deadline) {
  if (deadline < 0) return kWriteCarrierCheckMs;
  const int64_t left = deadline - MonotonicNowMs();
  if (left <= 0) return 0;
  return left < kWriteCarrierCheckMs ? static_cast<int>(left) : kWriteCarrierCheckMs;
}

void SignalEventFd(int fd) {
  const uint64_t one = 1;
  // Only fails when the counter is saturated, which still reads as signalled.
  [[maybe_unused]] ssize_t ignored = write(fd, &one, sizeof one);
}

void DrainEventFd(int fd) {
  uint64_t count;
  [[maybe_unused]] ssize_t ignored = read(fd, &count, sizeof count);
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket the BBS handed over may be in blocking mode, and its mode is the
// BBS's too: sockets are read and written with MSG_DONTWAIT instead.
ssize_t ReadLine(int fd, bool socket, uint8_t* buffer, size_t size) {
  return socket ? recv(fd, buffer, size, MSG_DONTWAIT) : read(fd, buffer, size);
}

ssize_t WriteLine(int fd, bool socket, const uint8_t* bytes, size_t count) {
  return socket ? send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, bytes, count);
}

}  // namespace

DescriptorLine::DescriptorLine()
    : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      control_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      epoll_fd_(epoll_create1(EPOLL_CLOEXEC)) {
  epoll_event control{};
  control.events = EPOLLIN;
  control.data.fd = control_fd_;
  if (epoll_fd_ >= 0 && control_fd_ >= 0)
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, control_fd_, &control);
}

DescriptorLine::~DescriptorLine() {
  // A subclass has closed the line already (CloseBeforeDestruction).
  if (wake_fd_ >= 0) close(wake_fd_);
  if (control_fd_ >= 0) close(control_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

bool DescriptorLine::Open(int port_index, Receiver receiver) {
  if (receiver == nullptr || wake_fd_ < 0 || control_fd_ < 0 || epoll_fd_ < 0) return false;
  Close();
  int in = -1, out = -1;
  if (!Attach(port_index, &in, &out)) return false;
  in_fd_ = in;
  out_fd_ = out;
  in_socket_ = IsSocket(in);
  out_socket_ = IsSocket(out);
  const int flags = fcntl(in, F_GETFL);
  drain_ = in_socket_ || (flags >= 0 && (flags & O_NONBLOCK) != 0);
  receiver_ = std::move(receiver);
  hung_up_ = false;
  // A descriptor epoll cannot watch (a file, /dev/null) is polled instead.
  input_watched_ = WatchInput();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    not_watching_ = paused_;
  }
  if (queue_ != nullptr) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    queue_->PutWire(codec_->Greeting());
    FlushQueue(-1);
  }
  thread_ = std::thread(&DescriptorLine::ReceiveLoop, this);
  // Named, so that it can be told apart in top, perf and the tests.
  pthread_setname_np(thread_.native_handle(), "lumo-receive");
  return true;
}

bool DescriptorLine::Apply(const LineSettings& settings) {
  (void)settings;
  return IsOpen();
}

void DescriptorLine::SetCodec(std::unique_ptr<LineCodec> codec) {
  codec_ = std::move(codec);
  queue_ = codec_ != nullptr ? std::make_unique<LineQueue>(codec_.get()) : nullptr;
}

size_t DescriptorLine::Write(const uint8_t* bytes, size_t count, int hold_ms) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  if (queue_ == nullptr) return WriteWire(bytes, count, hold_ms);
  // Encoded bytes cannot be given back one by one: what the queue takes
  // counts as sent, and what the line has not taken of it goes before
  // anything more.  Once the queue is full and the line takes nothing for
  // hold_ms, the rest is not taken.
  size_t taken = 0;
  for (;;) {
    while (taken < count && queue_->HasRoom()) {
      const size_t piece = std::min(count - taken, kPutPiece);
      queue_->Put(bytes + taken, piece);
      taken += piece;
    }
    if (!FlushQueue(hold_ms) || taken == count) return taken;
  }
}

// What the queue holds onto the line, waiting at most hold_ms for room at a
// time; true when it has all gone.
bool DescriptorLine::FlushQueue(int hold_ms) {
  return queue_->Flush([this, hold_ms](const uint8_t* bytes, size_t count) {
    return WriteWire(bytes, count, hold_ms);
  });
}

// The protocol's answers never hold the receive thread up: what the line
// does not take now waits in the queue.
void DescriptorLine::SendReplies() {
  std::lock_guard<std::mutex> lock(write_mutex_);
  FlushQueue(0);
}

// Onto the line as it stands, waiting at most hold_ms (-1: as long as it
// takes) for room at a time; the count it took.  Gives up when the line is
// gone.
size_t DescriptorLine::WriteWire(const uint8_t* bytes, size_t count, int hold_ms) {
  size_t done = 0;
  while (out_fd_ >= 0 && done < count) {
    const ssize_t n = WriteLine(out_fd_, out_socket_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // A line the BBS handed over in blocking mode: a stop signal ends the
      // send here instead of after the caller has read it all.
      if (TerminationSignal() != 0) break;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable(hold_ms)) break;
    } else {
      // EPIPE, a reset connection, EIO after a hang-up: what is left cannot
      // be sent, and the carrier test of the next send or read ends the door.
      HangUp();
      break;
    }
  }
  return done;
}

// Waits for room in the line's output, at most hold_ms (-1: for ever);
// false when there is none by then or the line is gone.
bool DescriptorLine::WaitWritable(int hold_ms) {
  const int64_t deadline = hold_ms < 0 ? -1 : MonotonicNowMs() + hold_ms;
  for (;;) {
    // A caller who reads nothing must not keep the door from stopping when
    // SIGTERM or SIGHUP comes: the rest is not sent, and the door's next
    // wait ends it.
    if (TerminationSignal() != 0) return false;
    const int wait_ms = WaitSliceMs(deadline);
    pollfd p[2] = {{out_fd_, POLLOUT, 0}, {TerminationWakeFd(), POLLIN, 0}};
    const int ready = poll(p, p[1].fd >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && p[0].revents == 0) continue;   // the termination wake-up
    if (ready > 0) return (p[0].revents & POLLOUT) != 0 && (p[0].revents & (POLLERR | POLLNVAL)) == 0;
    if (ready == 0 && !Carrier()) return false;
    if (deadline >= 0 && MonotonicNowMs() >= deadline) return false;
  }
}

bool DescriptorLine::Carrier() {
  if (in_fd_ < 0 || hung_up_) return false;
  if (!SignalCarrier(in_fd_)) return false;
  if (!CarrierSeenByThread()) return true;
  // While the thread reads the line it sees a hang-up as it happens
  // (hung_up_), so a send need not pay a poll() for it.  While the thread is
  // paused, ask here.
  if (!not_watching_) return true;
  pollfd p = {in_fd_, 0, 0};
  return !(poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
}

// Stops the receive thread reading the line and waits until it is out of its
// read step; lock holds mutex_ (the wait gives it up meanwhile).
void DescriptorLine::HoldThreadOut(std::unique_lock<std::mutex>& lock) {
  paused_ = true;
  not_watching_ = true;
  SignalEventFd(control_fd_);   // out of poll(), if it is in it
  changed_.notify_all();        // out of LeftToMainLine, if it is there
  changed_.wait(lock, [this] { return !reading_; });
}

void DescriptorLine::PauseReceive() {
  std::unique_lock<std::mutex> lock(mutex_);
  HoldThreadOut(lock);
}

void DescriptorLine::ResumeReceive() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = false;
  not_watching_ = in_fd_ < 0 || stop_;
  changed_.notify_all();
}

void DescriptorLine::FlushInput(int fd) {
  if (tcflush(fd, TCIFLUSH) == 0) return;
  // No terminal: read and drop what is there now.
  const bool socket = IsSocket(fd);
  pollfd p = {fd, POLLIN, 0};
  uint8_t buffer[4096];
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    if (ReadLine(fd, socket, buffer, sizeof buffer) <= 0) return;
  }
}

void DescriptorLine::DiscardInput() {
  if (in_fd_ < 0) return;
  // The thread must not hold a batch read before the flush that it would
  // hand over after it: hold it out of its read step meanwhile.
  std::unique_lock<std::mutex> lock(mutex_);
  const bool was_paused = paused_;
  HoldThreadOut(lock);
  FlushInput(in_fd_);
  paused_ = was_paused;
  not_watching_ = was_paused;
  changed_.notify_all();
}

void DescriptorLine::Close() {
  if (in_fd_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    not_watching_ = true;
    changed_.notify_all();
  }
  SignalEventFd(control_fd_);
  if (thread_.joinable()) thread_.join();
  DrainEventFd(control_fd_);
  if (input_watched_) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, in_fd_, nullptr);
  input_watched_ = false;
  Detach(in_fd_, out_fd_);
  if (queue_ != nullptr) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    queue_->Clear();
  }
  in_fd_ = -1;
  out_fd_ = -1;
}

void DescriptorLine::ClearWake() { DrainEventFd(wake_fd_); }

void DescriptorLine::ReceiveLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !paused_; });
    if (stop_) return;
    reading_ = true;
    lock.unlock();
    ReceiveStep();
    lock.lock();
    reading_ = false;
    changed_.notify_all();
  }
}

// One wait for the line or the control eventfd, and what follows from it.
void DescriptorLine::ReceiveStep() {
  // After a hang-up the line stays readable (EOF) for good; only the
  // control eventfd is worth waiting for then.
  const bool gone = hung_up_;
  // An other end that reads nothing of the replies it is owed gets nothing
  // more read until it does: its sends wait, as on a real line.
  const bool held = !gone && queue_ != nullptr && queue_->RepliesHeld();
  if (gone || held || !input_watched_) {
    PollStep(gone, held);
    return;
  }
  epoll_event events[2];
  const int ready = epoll_wait(epoll_fd_, events, 2, -1);
  uint32_t line = 0;
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.fd == control_fd_) {
      // Pause or stop asked for: go back and look, before any read.
      DrainEventFd(control_fd_);
      return;
    }
    line = events[i].events;
  }
  if (line != 0 && main_reads_) {
    // Woken although the idle wait holds the line: the thread was ahead of
    // it among the line's waiters, or the wait was not asleep yet and may
    // not have seen the bytes come.  The thread takes its place behind the
    // wait's and wakes it, and the wait reads them.
    WatchInput();
    SignalEventFd(wake_fd_);
    if (LeftToMainLine()) return;
  }
  if ((line & EPOLLIN) != 0)
    DrainDevice(true);
  else if ((line & (EPOLLHUP | EPOLLERR)) != 0)
    HangUp();
}

// The same with poll(), for a line that has gone or owes replies the other
// end has not taken (then room for them is waited for, not bytes), or one
// that epoll cannot watch.
void DescriptorLine::PollStep(bool gone, bool held) {
  const bool split = out_fd_ != in_fd_;
  pollfd fds[3] = {{control_fd_, POLLIN, 0}, {in_fd_, POLLIN, 0}, {out_fd_, POLLOUT, 0}};
  nfds_t watched = gone ? 1 : 2;
  if (held) {
    fds[1].events = split ? 0 : POLLOUT;
    if (split) watched = 3;
  }
  if (poll(fds, watched, -1) <= 0) return;
  if ((fds[0].revents & POLLIN) != 0) {
    DrainEventFd(control_fd_);
    return;
  }
  if (gone) return;
  if (held) {
    const short out = split ? fds[2].revents : fds[1].revents;
    if ((out & POLLOUT) != 0)
      SendReplies();
    else if (((fds[1].revents | out) & (POLLHUP | POLLERR | POLLNVAL)) != 0)
      HangUp();
    return;
  }
  if (fds[1].revents != 0 && LeftToMainLine()) return;
  if ((fds[1].revents & POLLIN) != 0)
    DrainDevice(true);
  else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    HangUp();
}

// What the line holds, batch by batch, into the driver's handler.  A line
// that the BBS handed over in blocking mode is read once per wake-up of
// poll(), which never blocks; one the door holds in non-blocking mode is
// read until it is empty.
void DescriptorLine::DrainDevice(bool on_thread) {
  uint8_t buffer[4096];
  for (;;) {
    ssize_t n;
    {
      std::lock_guard<std::mutex> lock(read_mutex_);
      n = ReadLine(in_fd_, in_socket_, buffer, sizeof buffer);
      if (n > 0) {
        Deliver(buffer, static_cast<size_t>(n));
        // Signalled before the other reader may look, so that one that
        // found the line empty after this batch finds the wake-up too.
        if (on_thread) SignalEventFd(wake_fd_);
      }
    }
    if (n > 0) {
      // A line that never falls silent must not hold off a pause or a
      // close, nor owe replies that wait; what is left stays in the line
      // for later.
      // The main line takes one batch: what more there is waits for the
      // thread, so that the key is answered first.
      if (!on_thread || !drain_ || Interrupted()) return;
      if (queue_ != nullptr && queue_->RepliesHeld()) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // EOF, a reset, EIO: the other end has gone.
    HangUp();
    return;
  }
}

// Only a line that never blocks a read is read by the main line: should
// the thread take a batch first, the second reader finds the line empty
// instead of waiting for the next byte.
int DescriptorLine::HoldReceive() {
  if (in_fd_ < 0 || !drain_ || hung_up_) return -1;
  if (queue_ != nullptr && queue_->RepliesHeld()) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (paused_ || stop_) return -1;
  main_reads_ = true;
  return in_fd_;
}

void DescriptorLine::ReleaseReceive(bool readable) {
  if (readable) DrainDevice(false);
  std::lock_guard<std::mutex> lock(mutex_);
  main_reads_ = false;
  ++releases_;
  // Only a thread that was woken meanwhile waits to be told.
  if (thread_left_) changed_.notify_all();
}

// The line in the thread's wait as an exclusive waiter: bytes that come
// while the idle wait watches the line the same way wake only the first of
// the two that is asleep, so a key that comes while the door waits wakes the
// main line alone, and one that comes while it is busy wakes the thread.
// The kernel tries the waiters in the order they began to watch: added
// again, the thread's comes after the idle wait's.
bool DescriptorLine::WatchInput() {
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, in_fd_, nullptr);
  epoll_event line{};
  line.events = EPOLLIN | EPOLLEXCLUSIVE;
  line.data.fd = in_fd_;
  return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, in_fd_, &line) == 0;
}

// Woken by bytes the idle wait reads itself (it was woken by them too, or
// was about to wait): leave them to it instead of racing it for them, and go
// back to the line once it gives it back.  It takes microseconds, so the
// thread first yields for a little while rather than sleep and be woken a
// second time for the same key; a main line held up longer is waited for
// asleep.  On a line in epoll_fd_ a key while the door waits seldom wakes
// the thread at all.
bool DescriptorLine::LeftToMainLine() {
  if (!main_reads_) return false;
  // Until the wait has let go once: by the time the thread looks, the next
  // wait may hold the line again, and the bytes are read all the same.
  const uint64_t held = releases_;
  const auto until = std::chrono::steady_clock::now() + kLeaveSpin;
  while (releases_ == held && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  std::unique_lock<std::mutex> lock(mutex_);
  thread_left_ = true;
  changed_.wait(lock, [this, held] { return releases_ != held || stop_ || paused_; });
  thread_left_ = false;
  return true;
}

// One batch read off the line into the driver's handler, decoded when a
// codec sits on the line; the replies it calls for go out if they can.
void DescriptorLine::Deliver(const uint8_t* bytes, size_t count) {
  if (queue_ == nullptr) {
    receiver_(bytes, count);
    return;
  }
  std::string data;
  queue_->Received(bytes, count, &data);
  if (queue_->RepliesHeld()) SendReplies();
  if (!data.empty()) receiver_(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

bool DescriptorLine::Interrupted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_ || stop_;
}

void DescriptorLine::HangUp() {
  hung_up_ = true;
  SignalEventFd(wake_fd_);
}

void AddTelnet(SerialLine* line) {
  if (auto* descriptor = dynamic_cast<DescriptorLine*>(line))
    descriptor->SetCodec(NewTelnetCodec(false));
}

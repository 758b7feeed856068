#include "tools/zmodem_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/line_queue.h"

namespace {

// Enough to keep sz's window moving: past it, the side that fills a
// direction is read no further until the other side has taken some.
constexpr size_t kBufferLimit = size_t{64} * 1024;

// The line's bytes for sz: they wait in `pending` until `to` takes them.
struct Direction {
  int to;
  std::string pending;
};

// Sets O_NONBLOCK; gives the flags it had, for putting them back.
int SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// The line's descriptors, as the door had them, whatever way the relay ends.
class BlockingModeKept {
 public:
  BlockingModeKept(int in, int out) : in_(in), out_(out), in_flags_(SetNonBlocking(in)) {
    out_flags_ = out != in ? SetNonBlocking(out) : in_flags_;
  }
  ~BlockingModeKept() {
    if (in_flags_ >= 0) fcntl(in_, F_SETFL, in_flags_);
    if (out_ != in_ && out_flags_ >= 0) fcntl(out_, F_SETFL, out_flags_);
  }
  BlockingModeKept(const BlockingModeKept&) = delete;
  BlockingModeKept& operator=(const BlockingModeKept&) = delete;

 private:
  int in_, out_, in_flags_, out_flags_ = -1;
};

// Reads what is there (one read); false at the end or on an error (errno
// tells which; 0 at the end).  *count: how many bytes, 0 for none yet.
bool ReadOnce(int fd, char* buffer, size_t size, size_t* count) {
  *count = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n > 0) {
      *count = static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      errno = 0;
      return false;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Writes what it can to fd without waiting: how many bytes it took.
// *failed on an error (a full line is none: poll says when it has room).
size_t WriteNow(int fd, const uint8_t* bytes, size_t count, bool* failed) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    *failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    break;
  }
  return done;
}

// Writes what it can of d's bytes; false on an error.  What went is taken
// off the front once, not after every write.
bool WriteSome(Direction* d) {
  bool failed = false;
  const size_t n = WriteNow(d->to, reinterpret_cast<const uint8_t*>(d->pending.data()),
                            d->pending.size(), &failed);
  d->pending.erase(0, n);
  return !failed;
}

// Writes what the line's queue can hand over now; false on an error.
bool FlushToLine(LineQueue* queue, int fd) {
  bool failed = false;
  queue->Flush([&](const uint8_t* bytes, size_t count) {
    return failed ? 0 : WriteNow(fd, bytes, count, &failed);
  });
  return !failed;
}

bool WaitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int n;
  do n = poll(&p, 1, -1); while (n < 0 && errno == EINTR);
  return n > 0 && !(p.revents & (POLLERR | POLLNVAL));
}

// Writes everything the line's queue holds, waiting for room as long as it
// takes; false on an error.
bool FlushAll(LineQueue* queue, int fd) {
  while (!queue->Empty()) {
    if (!WaitWritable(fd) || !FlushToLine(queue, fd)) return false;
  }
  return true;
}

// The outcome of a relay that failed on the line: `what` it failed to do,
// and why from errno (0 when the line hung up).
RelayOutcome LineFailed(RelayOutcome outcome, const char* what) {
  outcome.line_ok = false;
  outcome.error = std::string(what) + " the line: " + (errno ? std::strerror(errno) : "hung up");
  return outcome;
}

// What sz's side is watched for: reading while the line's queue has room,
// writing while the line's bytes wait for it.
short SzWants(const LineQueue& to_line, const Direction& to_sz) {
  short events = 0;
  if (!to_sz.pending.empty()) events |= POLLOUT;
  if (to_line.HasRoom()) events |= POLLIN;
  return events;
}

// What the line's side is watched for: reading while sz's backlog has room
// and no reply waits for the line to take what is before it (the caller's
// sends then wait, as on a real line); writing while bytes wait.
short LineWants(const LineQueue& to_line, const Direction& to_sz) {
  short events = 0;
  if (!to_line.Empty()) events |= POLLOUT;
  if (to_sz.pending.size() < kBufferLimit && !to_line.RepliesHeld()) events |= POLLIN;
  return events;
}

// Serves sz's side after a poll.  Its end-of-file tells us the session is
// over; sz gone while the line still talks makes what the line said of no
// use.  What sz writes goes through the codec, if any, on its way out.
void ServeSz(short revents, int sz_fd, LineQueue* to_line, Direction* to_sz, RelayOutcome* outcome,
             bool* sz_open) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[16384];
    size_t n = 0;
    if (!ReadOnce(sz_fd, buffer, sizeof buffer, &n)) *sz_open = false;
    to_line->Put(reinterpret_cast<const uint8_t*>(buffer), n);
    outcome->to_line += static_cast<long long>(n);
  }
  if ((revents & (POLLOUT | POLLHUP | POLLERR)) && !to_sz->pending.empty()) {
    if (!WriteSome(to_sz)) to_sz->pending.clear();
  }
}

// Serves the line's side after a poll (`in` for its input, `out` for its
// output: the same slot but for a pipe pair): nullptr, or what failed on the
// line (errno says why).  What comes in is decoded; the codec's replies go
// out with sz's bytes.
const char* ServeLine(short in, short out, int line_in, int line_out, LineQueue* to_line,
                      Direction* to_sz, RelayOutcome* outcome) {
  if (in & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[16384];
    size_t n = 0;
    if (!ReadOnce(line_in, buffer, sizeof buffer, &n)) return "lost";
    const size_t before = to_sz->pending.size();
    to_line->Received(reinterpret_cast<const uint8_t*>(buffer), n, &to_sz->pending);
    outcome->from_line += static_cast<long long>(to_sz->pending.size() - before);
  }
  if ((out & POLLOUT) || !to_line->Empty()) {
    if (!FlushToLine(to_line, line_out)) return "cannot write to";
  }
  return nullptr;
}

}  // namespace

RelayOutcome RelayZmodem(int line_in, int line_out, int sz_fd, LineCodec* codec,
                         const std::string& farewell, std::atomic<long long>* sent) {
  RelayOutcome outcome;
  BlockingModeKept kept(line_in, line_out);
  SetNonBlocking(sz_fd);
  // sz's bytes on their way to the line, encoded, and the codec's replies.
  LineQueue to_line(codec, kBufferLimit);
  Direction to_sz{sz_fd, {}};
  if (codec != nullptr) to_line.PutWire(codec->Greeting());
  // Slot 0 the line (its input), 1 sz, 2 the line's output when that is
  // another descriptor (a pipe pair).
  const bool split = line_out != line_in;

  bool sz_open = true;
  while (sz_open) {
    const short line_wants = LineWants(to_line, to_sz);
    pollfd fds[3] = {{line_in, static_cast<short>(split ? line_wants & POLLIN : line_wants), 0},
                     {sz_fd, SzWants(to_line, to_sz), 0},
                     {line_out, static_cast<short>(line_wants & POLLOUT), 0}};
    if (poll(fds, split ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return LineFailed(outcome, "cannot wait on");
    }
    if (split && (fds[2].revents & (POLLERR | POLLHUP))) {
      errno = 0;
      return LineFailed(outcome, "lost");
    }
    // sz's side first: its end-of-file ends the loop.
    ServeSz(fds[1].revents, sz_fd, &to_line, &to_sz, &outcome, &sz_open);
    if (sent != nullptr) sent->store(outcome.to_line, std::memory_order_relaxed);
    const short out_revents = split ? fds[2].revents : fds[0].revents;
    if (const char* failed =
            ServeLine(fds[0].revents, out_revents, line_in, line_out, &to_line, &to_sz, &outcome))
      return LineFailed(outcome, failed);
  }
  // sz has ended: every byte it wrote and every answer owed goes out, then
  // the farewell, before we do.
  if (!FlushAll(&to_line, line_out)) return LineFailed(outcome, "cannot write to");
  to_line.PutWire(farewell);
  if (!FlushAll(&to_line, line_out)) return LineFailed(outcome, "cannot write to");
  // A socket or a pipe has nothing to drain.
  if (tcdrain(line_out) != 0 && errno != ENOTTY && errno != EINVAL)
    return LineFailed(outcome, "cannot drain");
  return outcome;
}

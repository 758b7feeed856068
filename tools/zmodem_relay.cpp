#include "tools/zmodem_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Enough to keep sz's window moving; past it, we stop reading that side
// until the other side has taken some.
constexpr size_t kBufferLimit = size_t{64} * 1024;

// One direction of the relay: bytes read from `from` wait in `pending`
// until `to` takes them.
struct Direction {
  int from;
  int to;
  std::string pending;
  bool from_open = true;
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

// Reads what is there into `into` (the pending bytes of the other
// direction too, for a codec's replies); false at the end or on an error
// (errno tells which; 0 at the end).
bool ReadSome(Direction* d, LineCodec* codec = nullptr, bool decode = false,
              std::string* replies = nullptr) {
  char buffer[16384];
  for (;;) {
    ssize_t n = read(d->from, buffer, sizeof buffer);
    if (n > 0) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
      const size_t count = static_cast<size_t>(n);
      if (codec == nullptr) {
        d->pending.append(buffer, count);
      } else if (decode) {
        codec->Decode(bytes, count, &d->pending, replies);
      } else {
        codec->Encode(bytes, count, &d->pending);
      }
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

// Writes what it can; false on an error.  What went is taken off the
// front once, not after every write: a line that takes a few kilobytes at a
// time would otherwise have the rest moved up again and again.
bool WriteSome(Direction* d) {
  size_t done = 0;
  bool ok = true;
  while (done < d->pending.size()) {
    ssize_t n = write(d->to, d->pending.data() + done, d->pending.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Full for now is no error: poll says when it has room.
    ok = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  if (done == d->pending.size())
    d->pending.clear();
  else
    d->pending.erase(0, done);
  return ok;
}

bool WaitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int n;
  do n = poll(&p, 1, -1); while (n < 0 && errno == EINTR);
  return n > 0 && !(p.revents & (POLLERR | POLLNVAL));
}

// The outcome of a relay that failed on the line: `what` it failed to do,
// and why from errno (0 when the line hung up).
RelayOutcome LineFailed(RelayOutcome outcome, const char* what) {
  outcome.line_ok = false;
  outcome.error = std::string(what) + " the line: " + (errno ? std::strerror(errno) : "hung up");
  return outcome;
}

// What a side is watched for: reading while the other way's backlog has
// room, writing while bytes wait for it.
short Wanted(const Direction& from_it, const Direction& to_it) {
  short events = 0;
  if (!to_it.pending.empty()) events |= POLLOUT;
  if (from_it.pending.size() < kBufferLimit) events |= POLLIN;
  return events;
}

// Serves sz's side after a poll.  Its end-of-file tells us the session is
// over; sz gone while the line still talks makes what the line said of no
// use.  What sz writes goes through the codec, if any, on its way out.
void ServeSz(short revents, Direction* to_line, Direction* to_sz, LineCodec* codec,
             RelayOutcome* outcome) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    size_t before = to_line->pending.size();
    if (!ReadSome(to_line, codec, false)) to_line->from_open = false;
    outcome->to_line += static_cast<long long>(to_line->pending.size() - before);
  }
  if ((revents & (POLLOUT | POLLHUP | POLLERR)) && !to_sz->pending.empty()) {
    if (!WriteSome(to_sz)) to_sz->pending.clear();
  }
}

// Serves the line's side after a poll (`in` for its input, `out` for its
// output: the same slot but for a pipe pair): nullptr, or what failed on the
// line (errno says why).  What comes in is decoded; the codec's replies go
// out with sz's bytes.
const char* ServeLine(short in, short out, Direction* to_line, Direction* to_sz,
                      LineCodec* codec, RelayOutcome* outcome) {
  if (in & (POLLIN | POLLHUP | POLLERR)) {
    size_t before = to_sz->pending.size();
    if (!ReadSome(to_sz, codec, true, &to_line->pending)) return "lost";
    outcome->from_line += static_cast<long long>(to_sz->pending.size() - before);
  }
  if ((out & POLLOUT) || !to_line->pending.empty()) {
    if (!WriteSome(to_line)) return "cannot write to";
  }
  return nullptr;
}

}  // namespace

RelayOutcome RelayZmodem(int line_in, int line_out, int sz_fd, LineCodec* codec,
                         const std::string& farewell) {
  RelayOutcome outcome;
  BlockingModeKept kept(line_in, line_out);
  SetNonBlocking(sz_fd);
  Direction to_line{sz_fd, line_out, {}, true};
  Direction to_sz{line_in, sz_fd, {}, true};
  if (codec != nullptr) to_line.pending = codec->Greeting();
  // Slot 0 the line (its input), 1 sz, 2 the line's output when that is
  // another descriptor (a pipe pair).
  const bool split = line_out != line_in;

  while (to_line.from_open) {
    const short line_wants = Wanted(to_sz, to_line);
    pollfd fds[3] = {{line_in, static_cast<short>(split ? line_wants & POLLIN : line_wants), 0},
                     {sz_fd, Wanted(to_line, to_sz), 0},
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
    ServeSz(fds[1].revents, &to_line, &to_sz, codec, &outcome);
    const short out_revents = split ? fds[2].revents : fds[0].revents;
    if (const char* failed =
            ServeLine(fds[0].revents, out_revents, &to_line, &to_sz, codec, &outcome))
      return LineFailed(outcome, failed);
  }
  // sz has ended: every byte it wrote goes out before we do.
  to_line.pending += farewell;
  while (!to_line.pending.empty()) {
    if (!WaitWritable(line_out) || !WriteSome(&to_line)) return LineFailed(outcome, "cannot write to");
  }
  // A socket or a pipe has nothing to drain.
  if (tcdrain(line_out) != 0 && errno != ENOTTY && errno != EINVAL)
    return LineFailed(outcome, "cannot drain");
  return outcome;
}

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

void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Reads what is there; false at the end or on an error (errno tells which;
// 0 at the end).
bool ReadSome(Direction* d) {
  char buffer[16384];
  for (;;) {
    ssize_t n = read(d->from, buffer, sizeof buffer);
    if (n > 0) {
      d->pending.append(buffer, static_cast<size_t>(n));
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

// Writes what it can; false on an error.
bool WriteSome(Direction* d) {
  while (!d->pending.empty()) {
    ssize_t n = write(d->to, d->pending.data(), d->pending.size());
    if (n > 0) {
      d->pending.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Full for now is no error: poll says when it has room.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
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
// use.
void ServeSz(short revents, Direction* to_line, Direction* to_sz, RelayOutcome* outcome) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    size_t before = to_line->pending.size();
    if (!ReadSome(to_line)) to_line->from_open = false;
    outcome->to_line += static_cast<long long>(to_line->pending.size() - before);
  }
  if ((revents & (POLLOUT | POLLHUP | POLLERR)) && !to_sz->pending.empty()) {
    if (!WriteSome(to_sz)) to_sz->pending.clear();
  }
}

// Serves the line's side after a poll: nullptr, or what failed on the line
// (errno says why).
const char* ServeLine(short revents, Direction* to_line, Direction* to_sz, RelayOutcome* outcome) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    size_t before = to_sz->pending.size();
    if (!ReadSome(to_sz)) return "lost";
    outcome->from_line += static_cast<long long>(to_sz->pending.size() - before);
  }
  if ((revents & POLLOUT) || !to_line->pending.empty()) {
    if (!WriteSome(to_line)) return "cannot write to";
  }
  return nullptr;
}

}  // namespace

RelayOutcome RelayZmodem(int line_fd, int sz_fd) {
  RelayOutcome outcome;
  SetNonBlocking(line_fd);
  SetNonBlocking(sz_fd);
  Direction to_line{sz_fd, line_fd, {}, true};
  Direction to_sz{line_fd, sz_fd, {}, true};

  while (to_line.from_open) {
    pollfd fds[2] = {{line_fd, Wanted(to_sz, to_line), 0}, {sz_fd, Wanted(to_line, to_sz), 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return LineFailed(outcome, "cannot wait on");
    }
    // sz's side first: its end-of-file ends the loop.
    ServeSz(fds[1].revents, &to_line, &to_sz, &outcome);
    if (const char* failed = ServeLine(fds[0].revents, &to_line, &to_sz, &outcome))
      return LineFailed(outcome, failed);
  }
  // sz has ended: every byte it wrote goes out before we do.
  while (!to_line.pending.empty()) {
    if (!WaitWritable(line_fd) || !WriteSome(&to_line)) return LineFailed(outcome, "cannot write to");
  }
  if (tcdrain(line_fd) != 0 && errno != ENOTTY) return LineFailed(outcome, "cannot drain");
  return outcome;
}

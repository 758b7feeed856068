/*
 * Runs a program to its end and collects what it prints. RunChild sets up the pipes, starts the
 * child, closes its own write ends, drains the read ends and only then waits. That order prevents
 * a deadlock: an open write end here would hide the end of the output, and waiting first could
 * leave the child stuck on a full pipe.
 */
#include "tools/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A pipe whose ends close with it.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    } else {
      error = errno;
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void CloseRead() {
    // The -1 marks an end as closed, so the destructor does not close the same number again after
    // it may have gone to another file.
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void CloseWrite() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }

  int read_end = -1;
  int write_end = -1;
  int error = 0;
};

// Reads the pipes together until both are at their end, so a child that
// fills one while we wait on the other never stalls.  A null sink throws its
// bytes away; a pipe of -1 is not read.
void DrainPipes(int out_fd, std::string* out, int err_fd, std::string* err) {
  // poll skips entries with a negative descriptor, so a pipe of -1 needs no special case.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
  char buffer[8192];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, a hang-up included: the read then returns what is left, and 0 at the
      // end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        if (sinks[i] != nullptr) sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // This only stops the polling; the descriptor is closed by the Pipe that owns it.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, int out_fd, std::string* out,
                     std::string* err) {
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  Pipe out_pipe, err_pipe;
  if (out_pipe.error != 0 || err_pipe.error != 0) {
    if (null_in >= 0) close(null_in);
    return ChildResult{ChildError(out_pipe.error != 0 ? out_pipe.error : err_pipe.error)};
  }
  ChildSpec spec;
  spec.program = FindProgram(argv.empty() ? std::string() : argv.front());
  spec.argv = argv;
  spec.env = ChildEnvironment({{"LC_ALL", "C"}});
  spec.in = null_in;
  spec.out = out_fd >= 0 ? out_fd : out_pipe.write_end;
  spec.err = err_pipe.write_end;
  ChildProcess child(spec);
  if (null_in >= 0) close(null_in);
  out_pipe.CloseWrite();
  err_pipe.CloseWrite();
  if (!child.Started()) return child.Result();
  // With out_fd given, the child writes there directly and only standard error is left to drain.
  DrainPipes(out_fd >= 0 ? -1 : out_pipe.read_end, out, err_pipe.read_end, err);
  child.Wait();
  return child.Result();
}

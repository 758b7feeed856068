#include "tools/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The environment for a child: ours, with the extra entries replacing any
// entry of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra)
      if (x.substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> CArray(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 1;
}

}  // namespace

bool SpawnChild(const std::vector<std::string>& argv, const ChildStreams& streams,
                const std::vector<std::string>& extra_env, pid_t* pid, int* error) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment(extra_env);
  std::vector<char*> c_args = CArray(args);
  std::vector<char*> c_env = CArray(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int wanted[3] = {streams.in, streams.out, streams.err};
  for (int target = 0; target < 3; ++target)
    if (wanted[target] >= 0) posix_spawn_file_actions_adddup2(&actions, wanted[target], target);
  if (streams.cwd) posix_spawn_file_actions_addchdir_np(&actions, streams.cwd);
  // Nothing else of ours reaches the child: a line or a pipe it inherited
  // would stay open after we close it, and a hang-up would never be seen.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  // The child starts with default signal handling whatever we ignore (a
  // child that inherits SIGPIPE ignored would not stop on a closed pipe).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  int rc = posix_spawnp(pid, c_args[0], &actions, &attr, c_args.data(), c_env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = rc;
    return false;
  }
  return true;
}

int WaitChild(pid_t pid) {
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return StatusOf(ws);
}

bool WaitChildFor(pid_t pid, int timeout_ms, int* status) {
  // A pidfd turns readable when the child ends, so the wait sleeps in poll.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, timeout_ms); while (n < 0 && errno == EINTR);
    close(pidfd);
    if (n == 0) return false;
    *status = WaitChild(pid);
    return true;
  }
  // Without pidfds (old kernels): check in steps of 20 ms.
  for (int waited = 0;; waited += 20) {
    int ws = 0;
    pid_t r = waitpid(pid, &ws, WNOHANG);
    if (r == pid) {
      *status = StatusOf(ws);
      return true;
    }
    if (r < 0 && errno != EINTR) {
      *status = 1;
      return true;
    }
    if (waited >= timeout_ms) return false;
    usleep(20000);
  }
}

int RunChild(const std::vector<std::string>& argv, int out_fd, std::string* out,
             std::string* err, int* spawn_error) {
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (out_fd < 0 && pipe2(out_pipe, O_CLOEXEC) != 0) {
    *spawn_error = errno;
    if (null_in >= 0) close(null_in);
    return -1;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    *spawn_error = errno;
    if (null_in >= 0) close(null_in);
    if (out_pipe[0] >= 0) close(out_pipe[0]), close(out_pipe[1]);
    return -1;
  }
  ChildStreams streams{null_in, out_fd >= 0 ? out_fd : out_pipe[1], err_pipe[1]};
  pid_t pid = 0;
  // tar and mt speak plain English and plain dates in the C locale.
  bool started = SpawnChild(argv, streams, {"LC_ALL=C"}, &pid, spawn_error);
  if (null_in >= 0) close(null_in);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  close(err_pipe[1]);

  if (started) {
    // Read both pipes together, so a child that fills one never stalls.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open_count = (out_pipe[0] >= 0 ? 1 : 0) + 1;
    char buffer[8192];
    while (open_count > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          if (sinks[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
        }
      }
    }
  }
  if (!started) {
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    return -1;
  }
  return WaitChild(pid);
}

bool FoundInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry means the current directory.  Built in one step rather
    // than assigned afterwards: GCC 12 misreads `dir = "."` here as an
    // overlapping copy (-Wrestrict, a false positive of its inliner).
    std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    std::string full = dir + "/" + name;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

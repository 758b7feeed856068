// Starting the outside programs the stand-ins stand on (tar, mt, sz) without
// a shell: an argument vector goes to posix_spawnp as it is, so no name from
// a restore list or an archive can turn into a command.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where a child's standard stream goes: -1 keeps ours, else the descriptor.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
  const char* cwd = nullptr;  // where it starts; nullptr: our directory
};

// Starts argv[0] (searched in PATH) with the given streams and the extra
// environment entries ("NAME=value") added to ours.  false, with the errno
// in *error, when it cannot be started (ENOENT: the program is not there).
bool SpawnChild(const std::vector<std::string>& argv, const ChildStreams& streams,
                const std::vector<std::string>& extra_env, pid_t* pid, int* error);

// Waits for the child and gives its exit status; 128 + the signal number
// when a signal ended it, as a shell reports it.
int WaitChild(pid_t pid);

// The same with a limit: false when the child still runs after timeout_ms
// (it is left running; the caller decides).
bool WaitChildFor(pid_t pid, int timeout_ms, int* status);

// Runs a program to its end: its output goes to out_fd, or into *out when
// out_fd is -1; what it says on standard error lands in *err.  Standard input
// is /dev/null.  The exit status, or -1 when it could not be started (errno
// in *spawn_error).
int RunChild(const std::vector<std::string>& argv, int out_fd, std::string* out,
             std::string* err, int* spawn_error);

// true when `name` is an executable file in one of the directories of PATH.
bool FoundInPath(const std::string& name);

// What the batch interpreter needs of the host to run a batch file's
// programs: where programs are looked for, the launch of one, and whether
// the batch may go on.  The host's side implements it and hands it to the
// interpreter, so the batch semantics never start a process themselves.
#pragma once

#include <string>
#include <vector>

// How a launched program ended.
struct LaunchEnd {
  bool started = false;  // false: it never ran
  int status = 127;      // its exit status; 128 + the signal that ended it
  std::string why;       // not started: the system's words for why
};

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Runs the host program `program` with `argv` (argv[0] included) in the
  // host directory `directory` and waits for its end.
  virtual LaunchEnd Launch(const std::string& program, const std::vector<std::string>& argv,
                           const std::string& directory) = 0;
  // The host directories of PATH, searched after the current directory.
  virtual std::vector<std::string> SearchPath() const = 0;
  // The folder the door was started from, searched last: a BBS that gives
  // its doors an environment of its own (PATH gone) still has the door's
  // outside programs run from beside it.  "" when not known.
  virtual std::string OwnDirectory() const = 0;
  // true when no further batch line may run: the door has been told to
  // stop, or the caller has hung up.
  virtual bool Interrupted() const = 0;
};

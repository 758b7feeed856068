// The door's two ways of running a program: a batch file's programs on a
// pty of the output window, and the sysop's shell on the sysop's terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/services.h"

// Where a child on a pty shows its output, and where its input comes from.
struct PtyChildIo {
  std::function<void(const char* bytes, size_t count)> output;
  Display* display = nullptr;   // flushed as output arrives, some 60 times a second at most
  int input_fd = -1;            // bytes read here go to the child; -1: none
  // Asked about once a second: true when the caller has gone, and the
  // program must stop.  nullptr: never.
  SerialLine* line = nullptr;
  // How long a program told to stop has before it is killed.
  int stop_grace_ms = ChildProcess::kStopGraceMs;
  std::vector<int> keep;        // descriptors it inherits (ChildSpec::keep)
  std::string directory;        // where it starts; empty: our working directory
};

// Runs the program on a new pty of 80 columns and 23 rows (the output window)
// that becomes its controlling terminal, hands everything it writes to
// io.output, passes io.input_fd to it, and returns once it has ended and been
// reaped.  A termination signal of the door reaches its whole process group,
// and so does SIGTERM when io.line's carrier goes; a group still there
// io.stop_grace_ms later gets SIGKILL.
ChildResult RunChildOnPty(const std::string& program, const std::vector<std::string>& argv,
                          const std::vector<std::string>& env, const PtyChildIo& io);

// Runs the program with our own standard streams (the sysop's terminal) and
// waits for it; takes the terminal's foreground back afterwards.
ChildResult RunChildOnTerminal(const std::string& program, const std::vector<std::string>& argv,
                               const std::vector<std::string>& env);

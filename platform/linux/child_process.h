// Starting the programs a batch file names, and the sysop's shell, as child
// processes: always execve of a program file with an argument vector, never a
// command line handed to a shell, so no word of a batch line can become a
// command of its own.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"

// Our environment with the given entries set (replaced where present).
std::vector<std::string> ChildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& entries);

// Where a child on a pty shows its output, and where its input comes from.
struct PtyChildIo {
  void (*output)(const char* bytes, size_t count) = nullptr;
  Display* display = nullptr;   // flushed as output arrives, some 60 times a second at most
  int input_fd = -1;            // bytes read here go to the child; -1: none
};

// Runs the program on a new pty of 80 columns and 23 rows (the output window)
// that becomes its controlling terminal, hands everything it writes to
// io.output, passes io.input_fd to it, and returns once it has ended and been
// reaped.  The exit status, or -1 with *start_error set when it could not be
// started.
int RunChildOnPty(const std::string& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, const PtyChildIo& io, int* start_error);

// Runs the program with our own standard streams (the sysop's terminal) and
// waits for it; takes the terminal's foreground back afterwards.  The exit
// status, or -1 with *start_error set when it could not be started.
int RunChildOnTerminal(const std::string& program, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env, int* start_error);

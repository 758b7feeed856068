// The door's command line, GNU style.  With no arguments the door starts as a
// DOS door did: LUMODISK.CNF in the current directory, DOOR.SYS from its line
// 1's folder, HOST.CNF.  The options tell it what a Linux BBS knows instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  std::string directory;       // --directory DIR: start as if started there
  std::string dropfile;        // --dropfile PATH: DOOR.SYS or DOOR32.SYS
  std::optional<int> node;     // --node N: when the drop file names none
  std::string line;            // --line stdio|fd:N|tcp:HOST:PORT|local|<device>
  std::optional<bool> telnet;  // --telnet / --no-telnet; unset: by the line
  bool watch = false;          // --watch [N]: attach to a running node
  std::optional<int> watch_node;
  bool read_only = false;      // --read-only: a watcher that only looks
  bool check = false;          // --check: check the set-up, take no call
  bool help = false;
  bool version = false;
};

// Reads argv[1..].  false with *error set (one line, no program name) when an
// option is unknown, lacks its argument or has a bad one.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out,
                      std::string* error);

// The usage text of --help: the options, the files read, the exit statuses.
std::string UsageText();
// The one line of --version.
std::string VersionText();

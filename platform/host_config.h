// HOST.CNF: how the door's DOS names stand on this Linux machine.
//
//   COM1 = /dev/ttyUSB0      device of COM1 (default /dev/ttyS0)
//   COM2 = /dev/pts/7        device of COM2 (default /dev/ttyS1)
//   D:   = /srv/bbs          host directory of a drive letter (C: is / by default)
//   SHELL = /bin/bash        the sysop's F5 shell (default /bin/sh)
//   TAPE = /dev/nst0         tape device, or a tar archive standing for a tape
//   SPEAKER = off            auto (default) or off
//   MONITOR = /srv/bbs/mon   folder of the monitor sockets, or off
//   BOARD = mainbbs          the board this node belongs to (default: the
//                            start directory)
//   LOG = /var/log/lumodisk.log   the sysop's diagnostic log (default: none)
//   SYSOP = Jane Doe         the sysop's name where the drop file has none
//   ZMODEM_ESCAPE = yes      dsz escapes every control character (no: default)
//   TELNET = no              whether the caller's line carries telnet (auto: default)
#pragma once

#include <string>

#include "platform/dos/drive_roots.h"

// A setting that is yes, no, or left to what the door finds at start-up.
enum class HostSwitch { kAuto, kYes, kNo };

struct HostConfig {
  std::string path;                 // absolute path of the file read; empty when none
  std::string com[2] = {"/dev/ttyS0", "/dev/ttyS1"};
  DriveRoots drive;                 // host directory per letter; empty = unmapped
  std::string shell = "/bin/sh";
  std::string tape;
  bool speaker_on = true;           // SPEAKER = auto
  bool monitor_on = true;           // MONITOR = off turns the monitor off
  std::string monitor_dir;          // empty: /run/lumodisk, else /tmp/lumodisk-<uid>
  std::string board;                // BOARD; empty: the start directory names the board
  std::string log;                  // absolute host path; empty = no log
  std::string sysop = "Sysop";
  bool zmodem_escape = false;             // ZMODEM_ESCAPE = yes
  HostSwitch telnet = HostSwitch::kAuto;  // TELNET

  // A whole string moved in: GCC 12 at -O3 takes copying "/" into the
  // array's string for an overlapping copy (-Wrestrict, a false alarm).
  HostConfig() { drive['C' - 'A'] = std::string(1, '/'); }
};

// The configuration in use, read at start-up.
extern HostConfig Host;

// Reads a HOST.CNF.  A missing file leaves the defaults and gives true (with
// out->path empty).  An unknown name or a bad value gives false and the
// message "HOST.CNF line N: <the line>: <what is wrong>" in *error.
bool ReadHostConfig(const std::string& file, HostConfig* out, std::string* error);

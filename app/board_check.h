// lumodisk --check: the board's set-up looked over as a call would meet it,
// with no line and no caller, so that a sysop finds a typo in a folder, a
// tape that does not read or a missing program before a caller does.
//
// It reads HOST.CNF, LUMODISK.CNF and the drop file with the readers a call
// uses, then looks at every folder, display file, program and tape they
// name.  Each check writes one line:
//
//     ok: LUMODISK.CNF line 8: WorkDir D:\lumodisk\work (/srv/bbs/lumodisk/work)
//     problem: LUMODISK.CNF line 6: RestoreDir D:\lumodisk\restore: permission denied ...
//
// and a last line counts them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/host_config.h"
#include "platform/services.h"

// What the check asks of the machine itself, beyond the DOS services that a
// call uses: main() gives the Linux answers (app/machine_probe.cpp).
class MachineProbe {
 public:
  virtual ~MachineProbe() = default;
  // The interpreter that runs the batch files, for the HOST.CNF read.
  virtual CommandInterpreter* NewInterpreter(const HostConfig& config) = 0;
  // The user the door runs as, for messages: "bbs (uid 1001)".
  virtual std::string UserName() = 0;
  // The program file that tar, sz or mt stands for, found as eztape and
  // dsz find it; "" when there is none.
  virtual std::string FindHelper(const std::string& name) = 0;
  // Why a device cannot be the caller's line; "" when it can.
  virtual std::string WhyNoLineDevice(const std::string& path) = 0;
  // Why a descriptor handed down cannot be the caller's line; "" when it can.
  virtual std::string WhyNoHandedLine(int fd) = 0;
  // The folder a door's monitor would listen in, or "" with *why.
  virtual std::string MonitorFolder(const HostConfig& config, std::string* why) = 0;
  // Why the door cannot append to this host file; "" when it can.
  virtual std::string WhyNotAppendable(const std::string& host_path) = 0;
  // Lists the tape as eztape reads it: false with *why when it cannot be
  // read whole; *members its members, *device whether it is a device.
  virtual bool ListTape(const std::string& tape, size_t* members, bool* device,
                        std::string* why) = 0;
  // How many regular files of the tape listed last lie under the folder of
  // a restore source path ("1:\\BBS\\FILES\\GAMES"), names matched as eztape
  // matches them; *folder: that folder as a member name.
  virtual int TapeFilesUnder(const std::string& source, std::string* folder) = 0;
};

// Checks the board whose LUMODISK.CNF and HOST.CNF are in the current
// directory; the drop file is DoorState.DropFile when the command line named
// one, else DOOR.SYS in line 1's folder.  `line` is --line's value ("" when
// not given).  Returns the exit status: 0 when every check passed, 1 when
// one found a problem.
int CheckBoard(const std::string& line, MachineProbe* probe, FILE* out);

// What is wrong with a LUMODISK.CNF line that names a folder, as the door
// takes every line whole: a blank at either end, a trailing "\" or "/" (the
// door adds its own), a near miss of the text for an area not offered.  ""
// when nothing is.
std::string ConfigLineFault(const std::string& text);

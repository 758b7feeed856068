// dsz: the Zmodem program the door's DOWNLOAD.BAT runs, once per file.
//
//   dsz port 1 speed 38400 sz C:\BBS\RESTORE\FILE.ZIP
//
// sends the file with sz over the device COM1 stands for in HOST.CNF.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Exit status when nothing was sent (bad arguments, no file, no sz, no
// line); otherwise dsz ends with sz's own status.
constexpr int kDszFailed = 2;

struct DszArgs {
  int port = 0;                     // 1 or 2
  std::string speed;                // as written
  std::vector<std::string> files;   // as written: DOS or host paths
};

// Reads "port <N> speed <S> sz <file>..." (keywords in any case).  false
// with a message for anything else, a port other than 1 or 2 included.
bool ParseDszArgs(int argc, char** argv, DszArgs* args, std::string* error);

// The termios speed constant for a speed in bit/s; 0 when there is none.
unsigned LineSpeedCode(long speed);

// The caller's line as dsz reaches it.  The door hands it on in
// LUMODISK_LINE: "fd:IN,OUT" (descriptors it inherited: the door's stdin and
// stdout, a socket, a TCP connection) or a device; without it, the device
// COM1 or COM2 stands for.  LUMODISK_TELNET=yes: the line carries telnet.
struct DszLine {
  std::string device;      // opened and set up here; empty: the descriptors
  int in = -1;
  int out = -1;
  bool telnet = false;
  bool escape = false;     // HOST.CNF ZMODEM_ESCAPE: sz escapes every control byte
};

// The line from LUMODISK_LINE's value (or the port's device when empty);
// false with a message for a value that names nothing usable.
bool DszLineFrom(const std::string& value, const std::string& port_device, DszLine* line,
                 std::string* error);

// Sends host files with sz over the line at that speed (0: keep the line's
// speed; only a device is set to it).  The progress (sz's messages and the
// count of bytes sent) goes to progress_fd (-1: our standard error, the
// door's local window).  Gives sz's status, or kDszFailed with *error set.
int SendOverLine(const DszLine& how, long speed, const std::vector<std::string>& files,
                 std::string* error, int progress_fd = -1);
// The same over a device.
int SendWithSz(const std::string& device, long speed, const std::vector<std::string>& files,
               std::string* error, int progress_fd = -1);

// The whole program.
int DszMain(int argc, char** argv, FILE* err);

// ACCESS: the door's configuration lines and the drop file DOOR.SYS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"

void ReadDoorConfig(const std::string& name);
int16_t FileMissing(const std::string& name);
// Reads the drop file into DoorState: DOOR.SYS from DropDir, or the file
// --dropfile named (DOOR.SYS or DOOR32.SYS, told apart by line 1).  1 when
// it cannot be read; a DOOR32.SYS that is wrong also leaves its cause for
// standard error (NoteFailure).
int16_t ReadDropFile();
// The drop file start-up reads: --dropfile's, else DropDir's DOOR.SYS.
std::string DropFilePath();
// The longest line the door reads from a file the BBS wrote (DOOR.SYS,
// DOOR32.SYS, USERINFO.DAT): a name of megabytes is refused, naming the file
// and the line, rather than kept in memory.
constexpr size_t kLongestDropFileLine = 16384;
// Opens a file the BBS wrote for reading, its lines bounded as above.
void OpenDropFile(DosTextFile& file, const std::string& path);

// DOOR32.SYS, 10 or 11 lines: comm type, handle, speed, BBS name, user
// number, real name, alias, security level, minutes left, emulation, node.
struct Door32Fields {
  int16_t comm_type = 0;     // 0 local, 1 serial, 2 telnet
  int32_t handle = -1;       // the open descriptor of the caller's line
  int32_t speed = 0;
  std::string bbs_name;  // the software, or the board's own name
  std::string real_name;
  int16_t security_level = 0;
  int16_t minutes_left = 0;
  int16_t emulation = 0;     // 0 ASCII, 1 and above ANSI
  int16_t node = 0;          // 0: the file has no line 11
};
enum : int16_t { kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2 };
// true when the lines are a DOOR32.SYS: a number on line 1 (DOOR.SYS has
// "COMn:" there).
bool LooksLikeDoor32(const std::vector<std::string>& lines);
// "" and *out filled, or "line N: <the line>: <what is wrong>".
std::string ParseDoor32(const std::vector<std::string>& lines, Door32Fields* out);
// Every line of a drop file (CR LF or LF); the error exit when it cannot
// be read.
std::vector<std::string> ReadDropLines(const std::string& path);

// The number at the start of a DOOR.SYS line: leading blanks skipped, an
// optional sign, digits, an optional decimal fraction, the rest ignored; no
// number gives 0.  Rounded half to even, exactly on the decimal digits.
// false when the rounded value lies outside low..high (*value untouched).
bool ParseDropNumber(const std::string& line, int32_t low, int32_t high, int32_t* value);

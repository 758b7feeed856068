// ACCESS: the door's first three configuration lines and the drop file
// DOOR.SYS that the BBS writes for every caller.
#include "door/access.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "dev/console.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/failure.h"
#include "door/gettime.h"
#include "platform/dos/dos_files.h"
#include "platform/failure_report.h"
#include "platform/host_config.h"
#include "platform/services.h"

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int16_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int16_t>::max();
constexpr int32_t kLongMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kLongMax = std::numeric_limits<int32_t>::max();

// Anything beyond this is out of every field's range; the digits keep
// coming (a line of ten thousand digits) but the sum stops growing.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number too large for its field is the overflow error; the sysop is
// told which line of which file held it.
[[noreturn]] void FieldOverflow(const DosTextFile& file, const std::string& line, int32_t low,
                                int32_t high) {
  DosFail(DosError::kOverflow, file.Name() + " line " + std::to_string(file.LineNumber()) + ": \"" +
                                   line + "\" is not a number from " + std::to_string(low) +
                                   " to " + std::to_string(high));
}

// The value of the file's next line for a 16-bit field.
int16_t IntegerField(DosTextFile& file) {
  const std::string line = file.ReadLine();
  int32_t value = 0;
  if (!ParseDropNumber(line, kIntMin, kIntMax, &value)) FieldOverflow(file, line, kIntMin, kIntMax);
  return static_cast<int16_t>(value);
}

int32_t LongValue(DosTextFile& file, const std::string& line) {
  int32_t value = 0;
  if (!ParseDropNumber(line, kLongMin, kLongMax, &value)) FieldOverflow(file, line, kLongMin, kLongMax);
  return value;
}

int32_t LongField(DosTextFile& file) { return LongValue(file, file.ReadLine()); }

int16_t YesTest(const std::string& line) { return !line.empty() && line[0] == 'Y' ? 1 : 0; }

// Line 1 is "COMn:"; the port is the number read from the fourth character
// by itself, so "COM0:" and an empty line both mean local.
int16_t PortFromLine(const std::string& line) {
  if (line.size() < 4) return 0;
  int32_t value = 0;
  ParseDropNumber(line.substr(3, 1), kIntMin, kIntMax, &value);   // one character: in range
  return static_cast<int16_t>(value);
}

// Line 5: "N" runs the port at the connect speed, "Y" locks it at 19200,
// anything else is the speed itself.
int32_t PortSpeedField(DosTextFile& file) {
  const std::string line = file.ReadLine();
  if (!line.empty() && line[0] == 'N') return DoorState.BaudRate;
  if (!line.empty() && line[0] == 'Y') return 19200;
  return LongValue(file, line);
}

// Lines 1 to 35, which every drop file has.
void ReadRequiredLines(DosTextFile& file) {
  auto& d = DoorState;
  d.ComPort = PortFromLine(file.ReadLine());      // 1
  d.BaudRate = LongField(file);         // 2
  file.ReadLine();                                 // 3
  d.NodeNumber = IntegerField(file);    // 4
  d.PortSpeed = PortSpeedField(file);  // 5
  file.ReadLine();                                 // 6
  file.ReadLine();                                 // 7
  d.PageBell = YesTest(file.ReadLine());           // 8
  file.ReadLine();                                 // 9
  d.UserName = file.ReadLine();                    // 10
  d.CallingFrom = file.ReadLine();                 // 11
  d.HomePhone = file.ReadLine();                   // 12
  d.DataPhone = file.ReadLine();                   // 13
  d.Password = TrimField(file.ReadLine());         // 14
  d.SecurityLevel = IntegerField(file); // 15
  d.TimesOn = LongField(file);          // 16
  d.LastCallDate = file.ReadLine();                // 17
  file.ReadLine();                                 // 18
  d.MinutesLeft = IntegerField(file);   // 19
  d.AnsiMode = file.ReadLine() == "GR" ? 1 : 0;    // 20
  d.PageLength = IntegerField(file);    // 21
  d.ExpertMode = file.ReadLine() == "Y" ? 1 : 0;   // 22
  file.ReadLine();                                 // 23
  file.ReadLine();                                 // 24
  d.ExpirationDate = file.ReadLine();              // 25
  file.ReadLine();                                 // 26
  file.ReadLine();                                 // 27
  d.Uploads = LongField(file);          // 28
  d.Downloads = LongField(file);        // 29
  file.ReadLine();                                 // 30
  file.ReadLine();                                 // 31
  file.ReadLine();                                 // 32
  d.MainDir = file.ReadLine();                     // 33
  file.ReadLine();                                 // 34
  d.SysopName = file.ReadLine();                   // 35
  if (d.SysopName.empty()) d.SysopName = Host.sysop;
}

// Lines 36 to 52 came later to the format; older BBS packages stop anywhere
// after 35.  Only line 40, record locking, matters here.  Returns whether
// the file had line 40.
bool ReadOptionalLines(DosTextFile& file) {
  bool lock_line_seen = false;
  for (int number = 36; number <= 52; ++number) {
    if (file.Eof()) break;
    std::string line = file.ReadLine();
    if (number == 40) {
      if (!line.empty() && line[0] == 'N') DoorState.NodeNumber = 0;
      lock_line_seen = true;
    }
  }
  return lock_line_seen;
}

// Whether the digits from line[i] on, the fraction of a number whose whole
// part is `whole`, round it up, half to even.  The first digit decides, and
// on a 5 whether anything but zeros follows; done on the digits themselves,
// so 2.5000000000000000001 goes up although a double would call it a tie.
bool FractionRoundsUp(const std::string& line, size_t i, uint64_t whole) {
  int first = -1;
  bool rest_nonzero = false;
  for (; i < line.size() && IsDigit(line[i]); ++i) {
    if (first < 0)
      first = line[i] - '0';
    else if (line[i] != '0')
      rest_nonzero = true;
  }
  return first > 5 || (first == 5 && (rest_nonzero || whole % 2 == 1));
}

// A DOOR32.SYS line that must be a whole number from low to high.
bool Door32Number(const std::vector<std::string>& lines, size_t number, int32_t low,
                  int32_t high, int32_t* value, std::string* wrong) {
  const std::string& text = lines[number - 1];
  const size_t start = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t");
  const std::string digits = start == std::string::npos ? "" : text.substr(start, end - start + 1);
  const size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
  const bool whole = digits.size() > sign && digits.size() <= 11 &&
                     digits.find_first_not_of("0123456789", sign) == std::string::npos;
  int64_t parsed = whole ? std::stoll(digits) : 0;
  if (whole && parsed >= low && parsed <= high) {
    *value = static_cast<int32_t>(parsed);
    return true;
  }
  *wrong = "line " + std::to_string(number) + ": " + text + ": " +
           (whole ? "out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")"
                  : std::string("not a number"));
  return false;
}

// Takes a DOOR32.SYS into DoorState.  The fields it lacks get what a
// caller with no record of their own would have: no password or phones,
// no city, 24 lines a page, the sysop named by HOST.CNF.
void TakeDoor32(const Door32Fields& f) {
  auto& d = DoorState;
  d.ComPort = f.comm_type == kCommLocal ? 0 : 1;
  d.BaudRate = f.speed;
  d.PortSpeed = f.speed;
  d.NodeNumber = f.node != 0 ? f.node : (d.NodeOption != 0 ? d.NodeOption : 1);
  d.PageBell = 1;
  d.UserName = f.real_name;
  d.CallingFrom.clear();
  d.HomePhone.clear();
  d.DataPhone.clear();
  d.Password.clear();
  d.SecurityLevel = f.security_level;
  d.TimesOn = 0;
  d.LastCallDate.clear();
  d.MinutesLeft = f.minutes_left;
  d.AnsiMode = f.emulation >= 1 ? 1 : 0;
  d.PageLength = 24;
  d.ExpertMode = 0;
  d.ExpirationDate.clear();
  d.Uploads = 0;
  d.Downloads = 0;
  d.MainDir.clear();
  d.SysopName = Host.sysop;
}

// --line decides where the caller is, whatever line 1 says.
void TakeLineOption() {
  auto& d = DoorState;
  if (d.LineGiven == 2) d.ComPort = 0;
  if (d.LineGiven == 1 && d.ComPort != 1 && d.ComPort != 2) d.ComPort = 1;
}

// "" for a DOOR.SYS of 35 lines or more; else how many it has, and what
// it may be instead.
std::string ShortDoorSysNote(const std::vector<std::string>& lines) {
  if (lines.size() >= 35) return std::string();
  std::string note = std::to_string(lines.size()) + " lines; a DOOR.SYS has 35 or more";
  if (LooksLikeDoor32(lines)) {
    note += DoorState.DropFile.empty() ? ": is this a DOOR32.SYS? use --dropfile"
                                       : ": is this a DOOR32.SYS?";
  }
  return note;
}

}  // namespace

bool LooksLikeDoor32(const std::vector<std::string>& lines) {
  if (lines.empty()) return false;
  const std::string& first = lines[0];
  const size_t start = first.find_first_not_of(" \t");
  return start != std::string::npos && (IsDigit(first[start]) || first[start] == '-');
}

std::string ParseDoor32(const std::vector<std::string>& lines, Door32Fields* out) {
  if (lines.size() < 10) {
    return "line " + std::to_string(lines.size() + 1) + ": missing: the file ends after " +
           std::to_string(lines.size()) + " lines (DOOR32.SYS has 10 or 11)";
  }
  Door32Fields f;
  std::string wrong;
  int32_t n = 0;
  if (!Door32Number(lines, 1, 0, 2, &n, &wrong)) {
    return lines[0].find_first_not_of(" \t0123456789-") == std::string::npos
               ? "line 1: " + lines[0] + ": unknown comm type (0 local, 1 serial, 2 telnet)"
               : wrong;
  }
  f.comm_type = static_cast<int16_t>(n);
  if (!Door32Number(lines, 2, -1, kLongMax, &f.handle, &wrong)) return wrong;
  if (!Door32Number(lines, 3, 0, kLongMax, &f.speed, &wrong)) return wrong;
  f.bbs_name = lines[3];
  f.real_name = lines[5];
  if (!Door32Number(lines, 8, kIntMin, kIntMax, &n, &wrong)) return wrong;
  f.security_level = static_cast<int16_t>(n);
  if (!Door32Number(lines, 9, kIntMin, kIntMax, &n, &wrong)) return wrong;
  f.minutes_left = static_cast<int16_t>(n);
  if (!Door32Number(lines, 10, 0, kIntMax, &n, &wrong)) return wrong;
  f.emulation = static_cast<int16_t>(n);
  // Line 11 came later to the format; an empty one is no node.
  if (lines.size() >= 11 && lines[10].find_first_not_of(" \t") != std::string::npos) {
    if (!Door32Number(lines, 11, 1, kIntMax, &n, &wrong)) return wrong;
    f.node = static_cast<int16_t>(n);
  }
  *out = f;
  return std::string();
}

void OpenDropFile(DosTextFile& file, const std::string& path) {
  file.OpenRead(path);
  file.BoundLines(kLongestDropFileLine);
}

std::vector<std::string> ReadDropLines(const std::string& path) {
  DosTextFile file;
  OpenDropFile(file, path);
  std::vector<std::string> lines;
  // Far more than either format has: a huge file is not read for ever.
  while (!file.Eof() && lines.size() < 200) lines.push_back(file.ReadLine());
  file.Close();
  return lines;
}

std::string DropFilePath() {
  return DoorState.DropFile.empty() ? DoorState.DropDir + "\\DOOR.SYS" : DoorState.DropFile;
}

bool ParseDropNumber(const std::string& line, int32_t low, int32_t high, int32_t* value) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';

  uint64_t magnitude = 0;
  while (i < line.size() && IsDigit(line[i])) {
    if (magnitude < kMagnitudeCap) magnitude = magnitude * 10 + static_cast<uint64_t>(line[i] - '0');
    ++i;
  }
  if (i < line.size() && line[i] == '.' && FractionRoundsUp(line, i + 1, magnitude) &&
      magnitude < kMagnitudeCap)
    ++magnitude;

  int64_t signed_value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (signed_value < low || signed_value > high) return false;
  *value = static_cast<int32_t>(signed_value);
  return true;
}

int16_t FileMissing(const std::string& name) { return DosCanOpenForRead(name) ? 0 : 1; }

void ReadDoorConfig(const std::string& name) {
  DoorState.LocalMode = 1;
  BindLocalOnlyFlag(&DoorState.LocalMode);

  if (FileMissing(name) != 0) {
    NoteFailure(DosWhyNotReadable(name));
    StartupFailed("\r\n\r\nCould Not Read " + name, 5);
  }

  // Start-up reads the whole file again from its first line, so this
  // handle is closed here rather than left for it to close.
  DosTextFile file;
  file.OpenRead(name);
  DoorState.DropDir = file.ReadLine();
  DoorState.BbsName = file.ReadLine();
  DoorState.ConfigFlag = IntegerField(file) == 1 ? 1 : 0;
  file.Close();
}

int16_t ReadDropFile() {
  const std::string path = DropFilePath();
  if (FileMissing(path) != 0) {
    // InitDoor shows the failure; the cause is why the file cannot be read.
    FailureContext where(DoorState.DropFile.empty() ? "LUMODISK.CNF line 1" : "--dropfile");
    NoteFailure(DosWhyNotReadable(path));
    return 1;
  }
  DoorState.Door32 = 0;
  // Only a drop file named on the command line may be a DOOR32.SYS: with no
  // options the door starts exactly as a DOS door did.
  if (!DoorState.DropFile.empty()) {
    const std::vector<std::string> lines = ReadDropLines(path);
    if (LooksLikeDoor32(lines)) {
      Door32Fields fields;
      const std::string wrong = ParseDoor32(lines, &fields);
      if (!wrong.empty()) {
        NoteFailure(path + " " + wrong);
        return 1;
      }
      DoorState.Door32 = 1;
      TakeDoor32(fields);
      TakeLineOption();
      DoorState.LocalMode = DoorState.ComPort == 0 ? 1 : 0;
      return 0;
    }
  }

  // A file of another format under DOOR.SYS's name ends early: the cause
  // says what was found and what a DOOR.SYS needs.
  std::optional<FailureContext> short_file;
  const std::string note = ShortDoorSysNote(ReadDropLines(path));
  if (!note.empty()) short_file.emplace(note);
  DosTextFile file;
  OpenDropFile(file, path);
  ReadRequiredLines(file);
  bool lock_line_seen = ReadOptionalLines(file);
  file.Close();

  // Without a record-locking line, a node number is believed only when the
  // BBS left its marker file, or the sysop switched the test off.
  if (!lock_line_seen && DoorState.ConfigFlag == 0 &&
      FileMissing(DoorState.MainDir + "\\DUMMYLOK.DAT") != 0)
    DoorState.NodeNumber = 0;
  if (DoorState.NodeNumber == 0 && DoorState.NodeOption != 0) DoorState.NodeNumber = DoorState.NodeOption;

  TakeLineOption();
  DoorState.LocalMode = DoorState.ComPort == 0 ? 1 : 0;
  return 0;
}

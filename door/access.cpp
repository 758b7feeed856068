// ACCESS: the door's first three configuration lines and the drop file
// DOOR.SYS that the BBS writes for every caller.
#include "door/access.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "dev/console.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/failure.h"
#include "door/gettime.h"
#include "platform/dos/dos_files.h"
#include "platform/failure_report.h"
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

}  // namespace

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
  std::string path = DoorState.DropDir + "\\DOOR.SYS";
  if (FileMissing(path) != 0) {
    // InitDoor shows the failure; the cause is why the file cannot be read.
    FailureContext where("LUMODISK.CNF line 1");
    NoteFailure(DosWhyNotReadable(path));
    return 1;
  }

  DosTextFile file;
  file.OpenRead(path);
  ReadRequiredLines(file);
  bool lock_line_seen = ReadOptionalLines(file);
  file.Close();

  // Without a record-locking line, a node number is believed only when the
  // BBS left its marker file, or the sysop switched the test off.
  if (!lock_line_seen && DoorState.ConfigFlag == 0 &&
      FileMissing(DoorState.MainDir + "\\DUMMYLOK.DAT") != 0)
    DoorState.NodeNumber = 0;

  DoorState.LocalMode = DoorState.ComPort == 0 ? 1 : 0;
  return 0;
}

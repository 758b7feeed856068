// DOOR.SYS as any BBS (or any accident) may leave it: the reader either fills
// DoorState, or takes the error exit (a short file, a number too large for
// its field); it never reads out of bounds and never loses its own rules.
// The same file written with CR LF where it had LF alone reads the same.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "door/access.h"
#include "door/door_state.h"
#include "fuzz/fuzz_platform.h"

namespace {

bool OneLine(const std::string& text) { return text.find('\n') == std::string::npos; }

// Whatever the bounds, a value taken is inside them, and asking again with
// exactly that value as both bounds takes it again.
void CheckNumber(const std::string& line, int32_t low, int32_t high) {
  int32_t value = 12345;
  if (!ParseDropNumber(line, low, high, &value)) {
    FUZZ_CHECK(value == 12345);
    return;
  }
  FUZZ_CHECK(value >= low && value <= high);
  int32_t again = 0;
  FUZZ_CHECK(ParseDropNumber(line, value, value, &again) && again == value);
}

void CheckDropState() {
  const auto& d = DoorState;
  // The port is one digit taken by itself.
  FUZZ_CHECK(d.ComPort >= 0 && d.ComPort <= 9);
  FUZZ_CHECK(d.LocalMode == (d.ComPort == 0 ? 1 : 0));
  FUZZ_CHECK(d.PageBell == 0 || d.PageBell == 1);
  FUZZ_CHECK(d.AnsiMode == 0 || d.AnsiMode == 1);
  FUZZ_CHECK(d.ExpertMode == 0 || d.ExpertMode == 1);
  for (const std::string* text : {&d.UserName, &d.CallingFrom, &d.HomePhone, &d.DataPhone,
                                  &d.Password, &d.LastCallDate, &d.ExpirationDate, &d.MainDir,
                                  &d.SysopName})
    FUZZ_CHECK(OneLine(*text));
  FUZZ_CHECK(d.Password.empty() || d.Password.back() != ' ');
}

// Every field the reader sets, in one text, to compare two readings.
std::string DropFields() {
  const auto& d = DoorState;
  std::string all;
  for (int32_t n : {int32_t{d.ComPort}, int32_t{d.NodeNumber}, int32_t{d.PageBell},
                    int32_t{d.SecurityLevel}, int32_t{d.MinutesLeft}, int32_t{d.AnsiMode},
                    int32_t{d.PageLength}, int32_t{d.ExpertMode}, int32_t{d.LocalMode}, d.BaudRate,
                    d.PortSpeed, d.TimesOn, d.Uploads, d.Downloads})
    all += std::to_string(n) + "|";
  for (const std::string* t : {&d.UserName, &d.CallingFrom, &d.HomePhone, &d.DataPhone, &d.Password,
                               &d.LastCallDate, &d.ExpirationDate, &d.MainDir, &d.SysopName})
    all += *t + '\0';
  return all;
}

// Reads the bytes as DOOR.SYS: the fields, or the error exit's number.
std::string ReadAs(const std::string& bytes, int16_t config_flag) {
  ResetDoorState();
  WriteFuzzFile("DOOR.SYS", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  DoorState.DropDir = FuzzDir();
  DoorState.ConfigFlag = config_flag;
  try {
    FUZZ_CHECK(ReadDropFile() == 0);   // the file is there, so it is read
  } catch (const FuzzErrorExit& e) {
    return "error " + std::to_string(e.number);
  }
  CheckDropState();
  return DropFields();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetFuzzPlatform();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Both sides of the lock-marker rule: the sysop's switch from the length.
  const int16_t config_flag = static_cast<int16_t>(size & 1);
  const std::string as_written = ReadAs(bytes, config_flag);
  const std::string crlf = WithCrLf(bytes);
  if (crlf != bytes) FUZZ_CHECK(ReadAs(crlf, config_flag) == as_written);

  // The number rule on its own, on the first line of the input.
  const std::string first = bytes.substr(0, bytes.find('\n'));
  CheckNumber(first, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  CheckNumber(first, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  CheckNumber(first, 0, 9);
  return 0;
}

// DOOR.SYS as any BBS (or any accident) may leave it: the reader either fills
// DoorState, or takes the error exit (a short file, a number too large for
// its field); it never reads out of bounds and never loses its own rules.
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetFuzzPlatform();
  ResetDoorState();
  WriteFuzzFile("DOOR.SYS", data, size);
  DoorState.DropDir = FuzzDir();
  // Both sides of the lock-marker rule: the sysop's switch from the length.
  DoorState.ConfigFlag = static_cast<int16_t>(size & 1);

  RunGuarded([] {
    FUZZ_CHECK(ReadDropFile() == 0);   // the file is there, so it is read
    CheckDropState();
  });

  // The number rule on its own, on the first line of the input.
  std::string first(reinterpret_cast<const char*>(data), size);
  first = first.substr(0, first.find('\n'));
  CheckNumber(first, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
  CheckNumber(first, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  CheckNumber(first, 0, 9);
  return 0;
}

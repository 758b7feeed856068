// LUMODISK.CNF read twice, as start-up reads it: the library's first three
// lines (ReadDoorConfig), then the application's nineteen
// (ReadLumodiskConfig).  A short file or a bad number on line 3 is the error
// exit; when both reads succeed, they agree on the lines they share; and the
// file with CR LF line ends reads as with LF alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/door_config.h"
#include "door/access.h"
#include "door/door_state.h"
#include "fuzz/fuzz_platform.h"

namespace {

// What both reads took, or the error exit's number for each, in one text.
std::string ReadAs(const std::string& bytes) {
  ResetDoorState();
  ResetAppState();
  const std::string path =
      WriteFuzzFile("LUMODISK.CNF", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string taken;
  bool library_read = false;
  try {
    ReadDoorConfig(path);
    library_read = true;
    FUZZ_CHECK(DoorState.LocalMode == 1);
    FUZZ_CHECK(DoorState.ConfigFlag == 0 || DoorState.ConfigFlag == 1);
    taken += DoorState.DropDir + '\0' + DoorState.BbsName + '\0' + std::to_string(DoorState.ConfigFlag);
  } catch (const FuzzErrorExit& e) {
    taken += "library error " + std::to_string(e.number);
  }
  taken += '\n';
  try {
    ReadLumodiskConfig(path);
    if (library_read) {
      FUZZ_CHECK(DoorConfig.DoorSysDir == DoorState.DropDir);
      FUZZ_CHECK(DoorConfig.BbsNameLine == DoorState.BbsName);
    }
    const DoorConfigRecord& c = DoorConfig;
    for (const std::string* field : {&c.DoorSysDir, &c.BbsNameLine, &c.ConfigFlagLine, &c.FilesDrive,
                                     &c.TapeProgramDir, &c.RestoreDir, &c.TapeBaseDir, &c.WorkDir,
                                     &c.UserInfoDir})
      taken += *field + '\0';
    for (const std::string& area : c.AreaPath) {
      FUZZ_CHECK(area.find('\n') == std::string::npos);
      taken += area + '\0';
    }
  } catch (const FuzzErrorExit& e) {
    taken += "application error " + std::to_string(e.number);
  }
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetFuzzPlatform();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string as_written = ReadAs(bytes);
  const std::string crlf = WithCrLf(bytes);
  if (crlf != bytes) FUZZ_CHECK(ReadAs(crlf) == as_written);
  return 0;
}

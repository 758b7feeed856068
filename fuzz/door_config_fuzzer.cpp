// LUMODISK.CNF read twice, as start-up reads it: the library's first three
// lines (ReadDoorConfig), then the application's nineteen
// (ReadLumodiskConfig).  A short file or a bad number on line 3 is the error
// exit; when both reads succeed, they agree on the lines they share.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/door_config.h"
#include "door/access.h"
#include "door/door_state.h"
#include "fuzz/fuzz_platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetFuzzPlatform();
  ResetDoorState();
  ResetAppState();
  const std::string path = WriteFuzzFile("LUMODISK.CNF", data, size);

  bool library_read = false;
  RunGuarded([&] {
    ReadDoorConfig(path);
    library_read = true;
    FUZZ_CHECK(DoorState.LocalMode == 1);
    FUZZ_CHECK(DoorState.ConfigFlag == 0 || DoorState.ConfigFlag == 1);
  });
  RunGuarded([&] {
    ReadLumodiskConfig(path);
    if (library_read) {
      FUZZ_CHECK(DoorConfig.DoorSysDir == DoorState.DropDir);
      FUZZ_CHECK(DoorConfig.BbsNameLine == DoorState.BbsName);
    }
    for (const std::string& area : DoorConfig.AreaPath) FUZZ_CHECK(area.find('\n') == std::string::npos);
  });
  return 0;
}

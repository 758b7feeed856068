// A fixture for the door library's input side: the fakes, a fresh DoorState
// with the texts start-up builds, an hour on the caller's clock, and a
// scratch directory addressed by absolute host path (C: is /).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"
#include "door/timcred.h"
#include "platform/dos/dos_files.h"
#include "platform/host_config.h"
#include "platform/pc/text_screen.h"
#include "tests/fakes/dos_error_print.h"
#include "tests/fixtures/fake_platform_test.h"

struct KitErrorExit {
  DosError error;
};

inline void ThrowKitErrorExit(DosError error) { throw KitErrorExit{error}; }

class KitInputTest : public FakePlatformTest {
 protected:
  static constexpr const char* kWarn = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
  static constexpr const char* kExpired = "\r\n\r\nYour Time Has Expired!\r\n";
  static constexpr const char* kNoResponse = "\r\n\r\nNo Response In 4 Minutes!";

  void SetUp() override {
    FakePlatformTest::SetUp();
    InstallErrorExit(ThrowKitErrorExit);
    DosInitDrives(HostConfig().drive);
    DoorState.LocalMode = 1;
    BindLocalOnlyFlag(&DoorState.LocalMode);

    DoorState.Crlf = "\r\n";
    DoorState.SysopName = "SYSOP JONES";
    DoorState.BbsName = "TEST BBS";
    DoorState.UserName = "JOHN SMITH";
    DoorState.PageLength = 24;
    KitState.WarnMessage = kWarn;
    KitState.ExpiredMessage = kExpired;
    KitState.ClearSequence = "\x1b[2J";
    GiveMinutes(60);

    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-h5-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    FakePlatformTest::TearDown();
  }

  // The caller's allowance counted from now.
  void GiveMinutes(int16_t minutes) {
    DoorState.MinutesLeft = minutes;
    DoorState.TimeAdjust = 0;
    DoorState.StartSeconds = ElapsedSeconds();
    DoorState.NowSeconds = DoorState.StartSeconds;
    KitState.LastKeySeconds = DoorState.StartSeconds;
  }

  // A caller on line: COM2 opened through the driver, local mode off.
  void OpenLine() {
    ASSERT_EQ(ComOpen(1, 2400), 0);
    ASSERT_EQ(ComSetLine(0, 8), 0);
    DoorState.LocalMode = 0;
    serial.sent.clear();
    serial.sent_count = 0;
  }

  // Bytes from the caller, as the receive thread delivers them.
  void CallerTypes(const std::string& bytes) { serial.Receive(bytes); }

  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Everything shown on the local screen, rows joined by '|'.
  static std::string ScreenText() {
    std::string all;
    for (int r = 0; r < TextScreen::kRows; ++r) all += ScreenRowText(r) + "|";
    return all;
  }

  std::string dir;
};

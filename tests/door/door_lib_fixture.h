// A fixture for the door library's core: the fakes, a fresh DoorState, an
// error exit that throws, and a scratch directory for drop files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "platform/dos/dos_files.h"
#include "platform/host_config.h"
#include "platform/pc/text_screen.h"
#include "tests/fakes/dos_error_print.h"
#include "tests/fixtures/fake_platform_test.h"

// Thrown by the test's error exit, carrying the error.
struct ErrorExitTaken {
  DosError error;
};

inline void ThrowingErrorExit(DosError error) { throw ErrorExitTaken{error}; }

class DoorLibTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InstallErrorExit(ThrowingErrorExit);
    DosInitDrives(HostConfig().drive);
    DoorState.LocalMode = 1;
    BindLocalOnlyFlag(&DoorState.LocalMode);
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-h4-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    main_dir = dir + "/bbs";
    std::filesystem::create_directory(main_dir);
  }

  void TearDown() override {
    ComClose();   // a port a test left open must not carry into the next
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    FakePlatformTest::TearDown();
  }

  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // A drop file as a BBS writes it: lines 1 to 52, caller on COM2 at 2400.
  std::vector<std::string> DropLines(size_t count = 52) {
    std::vector<std::string> lines = {
        "COM2:", "2400", "8", "3", "N", "Y", "Y", "Y", "Y", "JOHN SMITH",
        "SPRINGFIELD, IL", "555-123-4567", "555-765-4321", "SECRET", "10", "42",
        "12-01-2026", "3600", "60", "GR", "23", "N", "1,2,3,4,5,6,7", "7",
        "12-31-2027", "1", "0", "5", "17", "0", "9999", "0", main_dir, "BBS",
        "SYSOP JONES", "HOME", "0", "0", "0", "Y", "1", "0", "0", "0", "0", "0",
        "0", "0", "0", "0", "0", "0"};
    lines.resize(count);
    return lines;
  }

  void WriteDropFile(const std::vector<std::string>& lines, const std::string& eol = "\r\n",
                     bool last_line_end = true) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
      bytes += lines[i];
      if (i + 1 < lines.size() || last_line_end) bytes += eol;
    }
    WriteFile(dir + "/DOOR.SYS", bytes);
    DoorState.DropDir = dir;
  }

  void MarkLocked() { WriteFile(main_dir + "/DUMMYLOK.DAT", ""); }

  // Runs f; the error when it took the error exit, else DosError::kNone.
  template <typename F>
  DosError ErrorNumber(F&& f) {
    try {
      f();
    } catch (const ErrorExitTaken& e) {
      return e.error;
    }
    return DosError::kNone;
  }

  // A caller on line: COM2 opened through the driver, local mode off.
  void OpenLine() {
    ASSERT_EQ(ComOpen(1, 2400), 0);
    ASSERT_EQ(ComSetLine(0, 8), 0);
    DoorState.LocalMode = 0;
    serial.sent.clear();
    serial.sent_count = 0;
  }

  std::string Row(int row) { return ScreenRowText(row); }
  std::string RowStart(int row, size_t n) { return ScreenRowText(row).substr(0, n); }

  std::string dir;
  std::string main_dir;
};

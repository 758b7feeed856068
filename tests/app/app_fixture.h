// A work tree in a temp directory, the fakes installed, and a local caller.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/door_config.h"
#include "dev/console.h"
#include "dev/serial.h"
#include "door/door.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/file_stamp.h"
#include "platform/host_config.h"
#include "tests/door/door_helpers.h"
#include "tests/fakes/dos_error_print.h"
#include "tests/fixtures/fake_platform_test.h"

struct DosFailed {
  DosError error;
};

class AppTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InstallErrorExit([](DosError error) { throw DosFailed{error}; });
    char pattern[] = "/tmp/lumo-app-XXXXXX";
    root = mkdtemp(pattern);
    for (const char* dir : {"work", "bbs", "restore", "tape", "userinfo", "areas/games"})
      std::filesystem::create_directories(root / dir);
    DosInitDrives(HostConfig().drive);
    DoorConfig.DoorSysDir = (root / "bbs").string();
    DoorConfig.FilesDrive = "C:";
    DoorConfig.TapeProgramDir = "\\TAPE";
    DoorConfig.RestoreDir = "C:\\RESTORE";
    DoorConfig.TapeBaseDir = "BBS";
    DoorConfig.WorkDir = (root / "work").string();
    DoorConfig.UserInfoDir = (root / "userinfo").string();
    for (std::string& area : DoorConfig.AreaPath) area = kAreaNotOffered;
    DoorConfig.AreaPath[0] = (root / "areas/games").string();
    DoorState.Crlf = "\r\n";
    DoorState.LocalMode = 1;
    CallerHasAnHour();
    // A page length of 0 would drop type-ahead at every line end.
    DoorState.PageLength = 24;
    BindLocalOnlyFlag(&DoorState.LocalMode);
    DosChDir(DoorConfig.WorkDir);
    ActivityLog.Append("ACTIVITY.LOG");
  }
  void TearDown() override {
    ComClose();
    ActivityLog.Close();
    DosCloseAllFiles();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
    FakePlatformTest::TearDown();
  }
  // A caller on the (fake) line: everything shown reaches serial.sent, and
  // keys may still come from the sysop's keyboard.
  void GoRemote() {
    ASSERT_EQ(ComOpen(0, 2400), 0);
    DoorState.LocalMode = 0;
    DoorState.ComPort = 1;
  }
  std::string Work(const std::string& name) const { return Read(root / "work" / name); }
  bool WorkHas(const std::string& name) const { return std::filesystem::exists(root / "work" / name); }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // A file a restore for this caller wrote: in RestoreDir (which must be the
  // tree's restore folder), and noted in CALLER.DAT.
  void Restored(const std::string& name, const std::string& bytes = "data") {
    Write(root / "restore" / name, bytes);
    FileStamp stamp;
    ASSERT_TRUE(DosFileStampOf(DoorConfig.RestoreDir + "\\" + name, &stamp)) << name;
    if (!WorkHas("CALLER.DAT")) Write(root / "work/CALLER.DAT", "JOHN SMITH\r\n1\r\n");
    std::ofstream(root / "work/CALLER.DAT", std::ios::binary | std::ios::app)
        << FileStampLine(name, stamp) << "\r\n";
  }
  // The log without its times, which the fake clock fixes anyway.
  std::string Log() const { return Work("ACTIVITY.LOG"); }

  std::filesystem::path root;
};

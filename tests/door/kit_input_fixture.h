// A fixture for the door library's input side: the door library's fixture
// with the texts start-up builds and an hour on the caller's clock.
#pragma once

#include <string>

#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/timcred.h"
#include "tests/door/door_helpers.h"
#include "tests/door/door_lib_fixture.h"

class KitInputTest : public DoorLibTest {
 protected:
  static constexpr const char* kWarn = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
  static constexpr const char* kExpired = "\r\n\r\nYour Time Has Expired!\r\n";
  static constexpr const char* kNoResponse = "\r\n\r\nNo Response In 4 Minutes!";

  void SetUp() override {
    DoorLibTest::SetUp();
    DoorState.Crlf = "\r\n";
    DoorState.SysopName = "SYSOP JONES";
    DoorState.BbsName = "TEST BBS";
    DoorState.UserName = "JOHN SMITH";
    DoorState.PageLength = 24;
    KitState.WarnMessage = kWarn;
    KitState.ExpiredMessage = kExpired;
    KitState.ClearSequence = "\x1b[2J";
    CallerHasAnHour();
  }

  // Bytes from the caller, as the receive thread delivers them.
  void CallerTypes(const std::string& bytes) { serial.Receive(bytes); }

  // Everything shown on the local screen, rows joined by '|'.
  static std::string ScreenText() { return WholeScreen("|"); }
};

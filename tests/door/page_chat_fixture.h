// A fixture for the sysop page and chat: the door library's fixture with a
// caller who has an hour left, a sysop with a name and a pager that never
// stops (page length 24, no file on display).
#pragma once

#include <string>

#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"
#include "door/timcred.h"
#include "tests/door/door_helpers.h"
#include "tests/door/door_lib_fixture.h"

class PageChatTest : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    DoorState.Crlf = "\r\n";
    DoorState.SysopName = "SYSOP JONES";
    DoorState.PageLength = 24;
    DoorState.ExpertMode = 1;
    CallerHasAnHour();
  }

  // The first row of the output window holding the text, or -1.
  int FindRow(const std::string& text) {
    for (int row = 0; row < 23; ++row)
      if (Row(row).find(text) != std::string::npos) return row;
    return -1;
  }

  // How often the text appears in the output window.
  int RowsWith(const std::string& text) {
    int n = 0;
    for (int row = 0; row < 23; ++row)
      if (Row(row).find(text) != std::string::npos) ++n;
    return n;
  }

  // Everything the caller was sent after the first occurrence of marker.
  std::string SentAfter(const std::string& marker) {
    size_t at = serial.sent.find(marker);
    if (at == std::string::npos) return std::string("<no ") + marker + ">";
    return serial.sent.substr(at + marker.size());
  }
};

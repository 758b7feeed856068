// STATUS: the sysop's status rows 23 and 24, column by column.
#include "door/status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/doorkit.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// Calls StatusLine in its various modes on the fixture's text screen and checks rows 23 and 24,
// their colours, the cursor and the clock flag. SetUp fills DoorState and KitState with fixed
// values and puts the wall clock at 10:04:30, so a test changes just the values it is about. Mode
// 0 draws the normal status, 1 rewrites it, 2 shows the keys and 4 the caller's details.
// StatusClockOn carries over from call to call: modes 0 and 1 leave it at 1, modes 2 and 4 at 0,
// so the order of the modes in a test matters.
class StatusTest : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    auto& d = DoorState;
    d.NodeNumber = 3;
    d.LocalMode = 0;
    d.BaudRate = 2400;
    d.UserName = "JOHN SMITH";
    d.LastCallDate = "12-01-2026";
    d.TimesOn = 42;
    d.SecurityLevel = 10;
    d.Uploads = 5;
    d.Downloads = 17;
    d.CallingFrom = "SPRINGFIELD, IL";
    d.HomePhone = "555-123-4567";
    d.DataPhone = "555-765-4321";
    d.Password = "SECRET";
    d.ExpirationDate = "12-31-2027";
    d.PageLength = 23;
    KitState.StartTimeText = "09:58";
    clock.AdvanceSeconds(4 * 60 + 30);   // 10:04:30
    // The position is packed as row * 256 + column. ExpectCursorBack looks for this same place, so
    // a test that moves the cursor must check it by itself.
    SetCursor(5 * 256 + 7);
  }
  // The text may have at most 80 characters: the subtraction is unsigned, and a longer text would
  // ask for a huge number of blanks.
  static std::string Pad(const std::string& text) { return text + std::string(80 - text.size(), ' '); }
  void ExpectCursorBack() {
    EXPECT_EQ(Screen.row, 5);
    EXPECT_EQ(Screen.col, 7);
  }
  void ExpectStatusColours() {
    for (int row = 23; row <= 24; ++row)
      for (int col = 0; col < 80; ++col) ASSERT_EQ(Screen.cell[row][col].attr, 0x70) << row << "," << col;
  }
  bool ScreenHolds(const std::string& text) {
    for (int row = 0; row < 25; ++row)
      if (Row(row).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(StatusTest, NormalStatusColumnByColumn) {
  StatusLine(0);
  // Node and speed take columns 0 to 10, the name 30 columns from 11, then come 26 blanks, the
  // start time at 67 and the clock at 74. That makes 79, and Pad adds the blank last column.
  const std::string top = " 3 ( 2400) JOHN SMITH" + std::string(20, ' ') + std::string(26, ' ') + "09:58  10:04";
  ASSERT_EQ(top.size(), 79u);
  EXPECT_EQ(Row(23), Pad(top));
  EXPECT_EQ(Row(24), Pad(" 12-01-2026  TO = 42    Level = 10    U = 5    D = 17      [End]=Keys"));
  EXPECT_EQ(KitState.ClockText, "10:04");
  EXPECT_EQ(KitState.StatusClockOn, 1);
  ExpectStatusColours();
  ExpectCursorBack();
}

TEST_F(StatusTest, LocalModeShowsLocalInTheSpeedField) {
  DoorState.LocalMode = 1;
  DoorState.NodeNumber = 12;
  StatusLine(0);
  EXPECT_EQ(Row(23).substr(0, 11), "12 (Local) ");
}

TEST_F(StatusTest, SpeedsAndNegativeNumbers) {
  // Five digits fill the speed field, where 2400 leaves a blank in front.
  DoorState.BaudRate = 38400;
  DoorState.NodeNumber = 0;
  // The minus sign takes the blank before the digits: "TO = 42" becomes "TO =-3", and the labels
  // after it follow the length of the number.
  DoorState.TimesOn = -3;
  DoorState.SecurityLevel = -10;
  StatusLine(0);
  EXPECT_EQ(Row(23).substr(0, 11), " 0 (38400) ");
  EXPECT_EQ(Row(24).substr(0, 35), " 12-01-2026  TO =-3    Level =-10  ");
}

TEST_F(StatusTest, KeyLegend) {
  // Set beforehand, so that the 0 found later must come from StatusLine itself.
  KitState.StatusClockOn = 1;
  StatusLine(2);
  EXPECT_EQ(Row(23), Pad("            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat"));
  EXPECT_EQ(Row(24), Pad("          [Home] = User Info   [F10/CF10] = Answer Page     [\x18\x19] = Time"));
  EXPECT_EQ(KitState.StatusClockOn, 0);
  ExpectStatusColours();
  ExpectCursorBack();
}

TEST_F(StatusTest, CallerDetailsWithTheMaskedPassword) {
  KitState.StatusClockOn = 1;
  StatusLine(4);
  EXPECT_EQ(Row(23), Pad(" SPRINGFIELD, IL" + std::string(14, ' ') +
                         "   Home : 555-123-4567   Bus : 555-765-4321"));
  // The masked password has 12 columns, 8 to 19: six stars for six letters, then six blanks. The
  // second literal therefore starts at column 20.
  EXPECT_EQ(Row(24), Pad(" Pwrd : ******      " "     Subscription : 12-31-2027       Page : 23"));
  EXPECT_EQ(KitState.StatusClockOn, 0);
  EXPECT_FALSE(ScreenHolds("SECRET"));
  ExpectStatusColours();
  ExpectCursorBack();
}

TEST_F(StatusTest, PasswordIsNeverShownWhateverItsLength) {
  // The lengths 0, 1, 12 and 22 lie below, at and beyond the 12-column field; the last one must
  // give 12 stars and leave the next label in place.
  for (const std::string& password : {std::string(""), std::string("X"), std::string("TWELVECHARS!"),
                                      std::string("A-MUCH-LONGER-PASSWORD")}) {
    SCOPED_TRACE(password.size());
    DoorState.Password = password;
    StatusLine(4);
    std::string field = Row(24).substr(8, 12);
    size_t stars = password.size() < 12 ? password.size() : 12;
    EXPECT_EQ(field, std::string(stars, '*') + std::string(12 - stars, ' '));
    EXPECT_EQ(Row(24).substr(20, 20), "     Subscription : ");
    // Searching for an empty text succeeds at once on row 0, so ScreenHolds would report a find
    // that means nothing.
    if (!password.empty()) {
      EXPECT_FALSE(ScreenHolds(password));
    }
  }
}

TEST_F(StatusTest, ModeOneRewritesTheNormalStatusInPlace) {
  StatusLine(0);
  Screen.cell[23][79].ch = 'X';   // past the 79 columns: only blanking clears it
  Screen.cell[23][79].attr = 0x1F;
  // From 10:04:30 to 10:05:30, so the clock has a new text to show while the marked cell must
  // survive.
  clock.AdvanceSeconds(60);
  StatusLine(1);
  EXPECT_EQ(Screen.cell[23][79].ch, 'X');
  EXPECT_EQ(Screen.cell[23][79].attr, 0x1F);
  EXPECT_EQ(Row(23).substr(67, 12), "09:58  10:05");
  EXPECT_EQ(KitState.StatusClockOn, 1);
  ExpectCursorBack();
}

TEST_F(StatusTest, ModeOneOverTheLegendBlanksFirst) {
  // The legend leaves StatusClockOn at 0. Mode 1 then cannot count on the normal status being
  // there, and the mark in column 79 has to go.
  StatusLine(2);
  Screen.cell[23][79].ch = 'X';
  StatusLine(1);
  EXPECT_EQ(Screen.cell[23][79].ch, ' ');
  EXPECT_EQ(Screen.cell[23][79].attr, 0x70);
  EXPECT_EQ(Row(23).substr(0, 11), " 3 ( 2400) ");
  EXPECT_EQ(KitState.StatusClockOn, 1);
}

TEST_F(StatusTest, OtherModesChangeNothingVisible) {
  StatusLine(2);
  // 256 has a low byte of 0, so a mode cut down to eight bits would wrongly draw the normal
  // status.
  for (int16_t mode : {3, 5, -1, 256}) {
    SCOPED_TRACE(mode);
    TextScreen before = Screen;
    StatusLine(mode);
    EXPECT_EQ(std::memcmp(&before, &Screen, sizeof Screen), 0);
    EXPECT_EQ(KitState.StatusClockOn, 0);
  }
}

TEST_F(StatusTest, WindowRowsAreNeverTouched) {
  SetCursor(0);
  // Local mode keeps this text off the serial line, so the count of 0 at the end speaks for the
  // status calls as well.
  DoorState.LocalMode = 1;
  DoorPrint("caller's text");
  DoorState.LocalMode = 0;
  SetCursor(22 * 256 + 3);
  Screen.cell[22][0].ch = 'W';
  // Mode 1 comes right after mode 0, which makes it a rewrite in place; modes 2 and 4 then replace
  // the rows.
  for (int16_t mode : {0, 1, 2, 4}) StatusLine(mode);
  EXPECT_EQ(RowStart(0, 13), "caller's text");
  EXPECT_EQ(Screen.cell[22][0].ch, 'W');
  EXPECT_EQ(Screen.row, 22);
  EXPECT_EQ(Screen.col, 3);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(StatusTest, OverlongValuesStayInTheirRows) {
  DoorState.UserName = std::string(10000, 'N');
  DoorState.CallingFrom = std::string(10000, 'C');
  DoorState.LastCallDate = std::string(10000, 'D');
  StatusLine(0);
  EXPECT_EQ(Row(23).substr(11, 30), std::string(30, 'N'));
  EXPECT_EQ(Row(23).substr(41, 38), std::string(26, ' ') + "09:58  10:04");
  // If the long values had run past row 24 and scrolled the screen, the text of row 23 would have
  // landed here.
  EXPECT_EQ(Screen.cell[22][0].ch, ' ');
  StatusLine(4);
  EXPECT_EQ(Row(23).substr(0, 2), " C");
  ExpectCursorBack();
}

}  // namespace

namespace {

TEST_F(StatusTest, ClockStaysInItsColumnsWithoutAStartTime) {
  KitState.StartTimeText.clear();
  StatusLine(0);
  // Five blanks stand in for the missing start time and two separate it from the clock, which
  // still begins at column 74.
  EXPECT_EQ(Row(23).substr(67, 12), "       10:04");
}

}  // namespace

namespace {

// Wide values take their room from the blanks after the name and then from
// the name itself; the start time and the clock never move, so the clock's
// redraw once a minute lands on the old one.
TEST_F(StatusTest, WideNodesAndSpeedsLeaveTheClockInColumns74To78) {
  struct Case {
    int16_t node;
    int32_t speed;
    std::string name;
    std::string left;   // columns 0 to 66
  };
  const std::string long_name(30, 'N');
  // Every left part comes to 67 columns. For -1234 and 40000000 the numbers take 17, the name 30
  // and the blanks 20; with node 3 and 2400 they take 11, 30 and 26.
  const Case cases[] = {
      {3, 115200, "JOHN SMITH", " 3 (115200) JOHN SMITH" + std::string(45, ' ')},
      {123, 4000000, "JOHN SMITH", "123 (4000000) JOHN SMITH" + std::string(43, ' ')},
      {12345, 115200, long_name, "12345 (115200) " + long_name + std::string(22, ' ')},
      {-1234, 40000000, long_name, "-1234 (40000000) " + long_name + std::string(20, ' ')},
      {3, 2400, long_name, " 3 ( 2400) " + long_name + std::string(26, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    DoorState.NodeNumber = c.node;
    DoorState.BaudRate = c.speed;
    DoorState.UserName = c.name;
    StatusLine(0);
    EXPECT_EQ(Row(23), Pad(c.left + "09:58  10:04"));
  }
  RefreshStatusClock();   // the clock's first call only starts it
  clock.AdvanceSeconds(60);
  RefreshStatusClock();
  // The comparison runs to the end of the row, so a redraw one column too far right would show up
  // in column 79.
  EXPECT_EQ(Row(23).substr(67), "09:58  10:05 ");
}

}  // namespace

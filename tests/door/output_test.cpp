// DOORKIT output: what reaches the local window and what reaches the modem.
#include <gtest/gtest.h>

#include <string>

#include "door/doorkit.h"
#include "door/gettime.h"
#include "tests/door/door_helpers.h"
#include "tests/door/door_lib_fixture.h"

namespace {

// Fixture that fixes the two strings later compared byte for byte, the line end and the clear
// sequence, so changing either here changes what the tests below must expect.
class OutputTest : public DoorLibTest {
 protected:
  void SetUp() override {
    DoorLibTest::SetUp();
    DoorState.Crlf = "\r\n";
    KitState.ClearSequence = "\x1b[2J";
  }
};

TEST_F(OutputTest, AnsiPrintForAPlainCallerShowsNothingAnywhere) {
  OpenLine();
  DoorState.AnsiMode = 0;
  // A copy of the whole screen lets the checks compare with whatever colour and column the fixture
  // left.
  TextScreen before = Screen;
  AnsiPrint("\x1b[0;1;31m");
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(Screen.attr, before.attr);
  EXPECT_EQ(Screen.col, before.col);
}

TEST_F(OutputTest, AnsiPrintForAnAnsiCallerReachesBothScreens) {
  OpenLine();
  DoorState.AnsiMode = 1;
  AnsiPrint("\x1b[0;1;31m");
  EXPECT_EQ(serial.sent, "\x1b[0;1;31m");
  EXPECT_EQ(Screen.attr, 0x0C);   // bright red on black
  EXPECT_EQ(Screen.col, 0);       // a colour, not characters
}

TEST_F(OutputTest, BackSpacesSendsThreeBytesPerCharacter) {
  OpenLine();
  DoorPrint("abcd");
  serial.sent.clear();
  BackSpaces(3);
  // Each character costs a backspace, a blank and another backspace. From column 4, three rounds
  // blank columns 3, 2 and 1, leaving the a in place and the cursor at column 1.
  EXPECT_EQ(serial.sent, std::string("\b \b\b \b\b \b"));
  EXPECT_EQ(serial.sent.size(), 9u);
  EXPECT_EQ(RowStart(0, 4), "a   ");
  EXPECT_EQ(Screen.col, 1);
}

TEST_F(OutputTest, ClearScreenInLocalModeClearsOnlyTheWindow) {
  OpenLine();
  DoorState.LocalMode = 1;
  DoorState.AnsiMode = 1;
  DoorPrint("old text");
  // Rows 23 and 24 lie below the output window, so a clear that covered the full screen would wipe
  // these markers.
  Screen.cell[23][0].ch = 'S';
  Screen.cell[24][79].ch = 'T';
  ClearScreen();
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(Row(0), std::string(80, ' '));
  EXPECT_EQ(Screen.cell[0][0].attr, 7);
  EXPECT_EQ(Screen.cell[23][0].ch, 'S');
  EXPECT_EQ(Screen.cell[24][79].ch, 'T');
  EXPECT_EQ(Screen.row, 0);
  EXPECT_EQ(Screen.col, 0);
}

TEST_F(OutputTest, ClearScreenSendsTheCallersClearOnlyToTheModem) {
  struct Case {
    int16_t ansi;
    std::string sent;
  };
  // A mode of -1 gets the ANSI clear just as 1 does, unlike the PrintLine flags, where -1 counts
  // as off.
  for (const Case& c : {Case{1, "\x1b[2J"}, Case{0, "\x0c"}, Case{-1, "\x1b[2J"}}) {
    SCOPED_TRACE(c.ansi);
    Screen = TextScreen();
    OpenLine();
    DoorState.AnsiMode = c.ansi;
    DoorPrint("old");
    serial.sent.clear();
    ClearScreen();
    EXPECT_EQ(serial.sent, c.sent);   // no cursor-home sequence either
    EXPECT_EQ(Row(0), std::string(80, ' '));
    ComClose();
  }
}

TEST_F(OutputTest, PrintLineFlagsCountOnlyWhenExactlyOne) {
  struct Case {
    int16_t bell, newline;
    std::string sent;
  };
  // 257 has a low byte of 1, so it catches a comparison that narrows the flag to eight bits. For
  // 2,1 only the newline takes effect, which shows that the two flags are judged separately.
  const Case cases[] = {
      {0, 0, "Hi"},           {0, 1, "Hi\r\n"},  {1, 1, "Hi\r\n\x07"}, {1, 0, "Hi\x07"},
      {0, 2, "Hi"},           {2, 1, "Hi\r\n"},  {-1, -1, "Hi"},       {257, 257, "Hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bell) + "," + std::to_string(c.newline));
    OpenLine();
    PrintLine("Hi", c.bell, c.newline);
    EXPECT_EQ(serial.sent, c.sent);
    ComClose();
  }
}

TEST_F(OutputTest, BellIsNeverLocal) {
  DoorState.LocalMode = 1;
  PrintLine("Wake up", 1, 1);
  EXPECT_EQ(display.bells, 0);
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(RowStart(0, 8), "Wake up ");
  EXPECT_EQ(Screen.row, 1);
}

TEST_F(OutputTest, NewLinesCountsEveryLineForThePager) {
  OpenLine();
  DoorState.PageLength = 24;
  NewLines(3);
  EXPECT_EQ(serial.sent, "\r\n\r\n\r\n");
  EXPECT_EQ(DoorState.LineCount, 3);
  EXPECT_EQ(Screen.row, 3);
}

TEST_F(OutputTest, NewLinesReachesThePromptAtEveryLineEnd) {
  OpenLine();
  CallerHasAnHour();
  // Each line end now fills a page, so two lines need two answers; both are queued beforehand, one
  // for each prompt.
  DoorState.PageLength = 1;
  DoorState.MoreEnabled = 1;
  KitState.MoreMode = 0;
  serial.Receive("YY");
  NewLines(2);
  EXPECT_EQ(Count(serial.sent, "MORE - [Y]es, [N]o, [C]ontinous "), 2u);
  EXPECT_EQ(serial.sent.rfind("\r\n", 0), 0u);
}

TEST_F(OutputTest, BellFollowsTheLineEndAndItsPrompt) {
  OpenLine();
  CallerHasAnHour();
  DoorState.PageLength = 1;
  DoorState.MoreEnabled = 1;
  serial.Receive("Y");
  PrintLine("Restore done", 1, 1);
  size_t prompt = serial.sent.find("MORE - ");
  ASSERT_NE(prompt, std::string::npos);
  ASSERT_FALSE(serial.sent.empty());
  // The caller must answer the prompt before the bell sounds, so the order is line end, prompt,
  // bell, with nothing after it.
  EXPECT_EQ(serial.sent.back(), '\x07');
  EXPECT_EQ(Count(serial.sent, "\x07"), 1u);
  EXPECT_LT(serial.sent.find("\r\n"), prompt);
}

}  // namespace

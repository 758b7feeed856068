#include "dev/console.h"

#include <gtest/gtest.h>

#include <string>

#include "dev/console_internal.h"
#include "dev/serial.h"
#include "platform/pc/text_screen.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

// 1 keeps output on the local screen, 0 sends it to the modem too. The console holds the address
// and reads the value at each call, so the variable has to outlive every test.
int16_t local_only_flag = 1;

class Console : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    // Without a hook a lost carrier ends the program with status 0, the value the carrier tests
    // below expect.
    SetCarrierLostHook(nullptr);
    local_only_flag = 1;
    BindLocalOnlyFlag(&local_only_flag);
  }

  // Every row a letter in column 0; the status rows grey with a text.
  void FillScreen() {
    // Rows 0 to 22 get 'A' to 'W', so after one scroll row 0 shows 'B' and row 21 shows 'W'.
    for (int r = 0; r < 23; ++r) Screen.cell[r][0].ch = static_cast<uint8_t>('A' + r);
    // Row 23 is filled with '3' and row 24 with '4'.
    for (int r = 23; r < 25; ++r)
      for (Cell& c : Screen.cell[r]) c = Cell{static_cast<uint8_t>('0' + r - 20), 0x70};
  }
  void ExpectStatusRowsUntouched() {
    for (int r = 23; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        // A failed ASSERT leaves only this helper, which gives one message instead of one for each
        // cell; the calling test goes on.
        ASSERT_EQ(Screen.cell[r][c].ch, '0' + r - 20) << r << "," << c;
        ASSERT_EQ(Screen.cell[r][c].attr, 0x70) << r << "," << c;
      }
  }
  void OpenLine() { ASSERT_EQ(ComOpen(0, 2400), 0); }
  static uint16_t Pos(int row, int col) { return static_cast<uint16_t>(row * 256 + col); }
};

TEST_F(Console, CrLfOnRow22ScrollsTheWindowAtTheEndOfTheCall) {
  FillScreen();
  SetCursor(Pos(22, 5));
  // The line feed takes the cursor below the window; the scroll is made up before the call
  // returns, so the caller sees row 22 again.
  DoorPrint("\r\n");
  EXPECT_EQ(GetCursor(), Pos(22, 0));
  EXPECT_EQ(Screen.cell[0][0].ch, 'B');
  EXPECT_EQ(Screen.cell[21][0].ch, 'W');
  EXPECT_EQ(ScreenRowText(22), std::string(80, ' '));
  EXPECT_EQ(Screen.cell[22][0].attr, 7);
  ExpectStatusRowsUntouched();
}

TEST_F(Console, CrLfOnRow22ScrollsBeforeTheNextByte) {
  FillScreen();
  SetCursor(Pos(22, 0));
  // "last" is written on row 22 and moves up to row 21 before the 'n' is stored, so "next" starts
  // on a blank row.
  DoorPrint("last\r\nnext");
  EXPECT_EQ(ScreenRowText(21).substr(0, 4), "last");
  EXPECT_EQ(ScreenRowText(22).substr(0, 5), "next ");
  EXPECT_EQ(GetCursor(), Pos(22, 4));
  ExpectStatusRowsUntouched();
}

TEST_F(Console, TextPastColumn79OnRow22WrapsAndTheNextByteScrolls) {
  FillScreen();
  SetCursor(Pos(22, 0));
  // The 80th 'a' wraps the cursor to row 23, and 'b' has to scroll the window first or it would
  // land in the status rows.
  DoorPrint(std::string(80, 'a') + "b");
  EXPECT_EQ(ScreenRowText(21), std::string(80, 'a'));
  EXPECT_EQ(ScreenRowText(22), "b" + std::string(79, ' '));
  EXPECT_EQ(GetCursor(), Pos(22, 1));
  ExpectStatusRowsUntouched();
}

TEST_F(Console, EightyColumnsOnRow22LeaveTheCursorAtTheStartOfRow22) {
  SetCursor(Pos(22, 0));
  DoorPrint(std::string(80, 'a'));
  EXPECT_EQ(GetCursor(), Pos(22, 0));
  EXPECT_EQ(ScreenRowText(21), std::string(80, 'a'));
}

TEST_F(Console, LongOutputScrollsOnlyTheWindowAndTheCursorNeverRestsBelowIt) {
  FillScreen();
  for (int i = 0; i < 100; ++i) {
    DoorPrint("line " + std::to_string(i) + "\r\n");
    ASSERT_LE(Screen.row, 22);
  }
  // The final line also ends in CR LF, so it rests on row 21 with row 22 blank below it.
  EXPECT_EQ(ScreenRowText(21).substr(0, 7), "line 99");
  ExpectStatusRowsUntouched();
}

TEST_F(Console, AnsiCursorMoveIntoTheStatusRowsIsPulledBackIntoTheWindow) {
  FillScreen();
  // ANSI positions count from 1, so 24;1 means row 23, column 0, the first status row.
  DoorPrint("\x1b[24;1HZ");
  EXPECT_EQ(Screen.cell[22][0].ch, 'Z');
  EXPECT_EQ(Screen.cell[0][0].ch, 'B') << "the window scrolled once";
  ExpectStatusRowsUntouched();
}

TEST_F(Console, AnsiColoursAndCursorMovesShowOnTheLocalScreen) {
  // Bold adds 8 to the PC colour: ANSI 33 is PC colour 6 and gives 0x0E, ANSI 31 is 4 and gives
  // 0x0C. X lands at row 4, column 9 and leaves the cursor on column 10; two steps left put Y on
  // column 8.
  DoorPrint("\x1b[0;1;33mHi\x1b[5;10H\x1b[0;1;31mX\x1b[2DY");
  EXPECT_EQ(Screen.cell[0][0].ch, 'H');
  EXPECT_EQ(Screen.cell[0][0].attr, 0x0E);
  EXPECT_EQ(Screen.cell[4][9].ch, 'X');
  EXPECT_EQ(Screen.cell[4][9].attr, 0x0C);
  EXPECT_EQ(Screen.cell[4][8].ch, 'Y');
  EXPECT_EQ(ScreenRowText(0).substr(0, 3), "Hi ") << "no escape byte shows";
}

TEST_F(Console, ClearCodesInTheWindowNeverWipeTheStatusRows) {
  struct Case {
    const char* text;
    int first_blank_row;   // rows from here to 22 end blank
    uint16_t cursor;
  } cases[] = {
      {"\x1b[2J", 0, Pos(0, 0)},
      {"\x1b[6;1H\x1b[J", 5, Pos(5, 0)},
      {"\x1b[6;1H\x1b[0J", 5, Pos(5, 0)},
  };
  for (const Case& c : cases) {
    // Starts each case with a fresh screen, so no cursor or colour is carried over from the case
    // before.
    Screen = TextScreen();
    FillScreen();
    DoorPrint(c.text);
    ExpectStatusRowsUntouched();
    for (int r = c.first_blank_row; r < 23; ++r) {
      EXPECT_EQ(Screen.cell[r][0].ch, ' ') << c.text << " row " << r;
    }
    if (c.first_blank_row > 0) {
      EXPECT_EQ(Screen.cell[0][0].ch, 'A');
    }
    EXPECT_EQ(GetCursor(), c.cursor) << c.text;
  }
  // What a child program prints goes through the window the same way.
  Screen = TextScreen();
  FillScreen();
  LocalPrint("\x1b[2J", 4);
  ExpectStatusRowsUntouched();
  // Outside the window the console clears the whole screen, as the PC's does.
  EXPECT_EQ(Screen.erase_bottom, 24);
}

TEST_F(Console, BellRingsTheLocalConsole) {
  DoorPrint("a\ab");
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(ScreenRowText(0).substr(0, 2), "ab");
}

TEST_F(Console, OneCallTellsTheDisplayOnceHoweverLongTheText) {
  const int before = display.changes;
  DoorPrint(std::string(500, 'x'));
  // The 500 characters run over several rows, yet the count goes up by one for the whole call.
  EXPECT_EQ(display.changes, before + 1);
}

TEST_F(Console, WithTheLocalOnlyFlagSetNothingGoesToTheModem) {
  OpenLine();
  local_only_flag = 1;
  DoorPrint("local");
  EXPECT_EQ(serial.sent, "");
  EXPECT_EQ(ScreenRowText(0).substr(0, 5), "local");
}

TEST_F(Console, WithTheFlagClearTheSameBytesGoToTheModemAndTheFlagIsReadEachCall) {
  OpenLine();
  local_only_flag = 0;
  DoorPrint("\x1b[0;1;33mboth\r\n");
  EXPECT_EQ(serial.sent, "\x1b[0;1;33mboth\r\n");
  local_only_flag = 1;
  DoorPrint("mine");
  EXPECT_EQ(serial.sent, "\x1b[0;1;33mboth\r\n");
}

TEST_F(Console, BeforeAFlagIsBoundNothingGoesToTheModem) {
  OpenLine();
  // No flag counts as local only: the port is open here and still gets nothing.
  BindLocalOnlyFlag(nullptr);
  DoorPrint("early");
  EXPECT_EQ(serial.sent, "");
  EXPECT_EQ(ScreenRowText(0).substr(0, 5), "early");
}

TEST_F(Console, AnEmptyTextChangesNothingButStillTestsTheCarrier) {
  OpenLine();
  local_only_flag = 0;
  FillScreen();
  SetCursor(Pos(22, 7));
  const TextScreen before = Screen;
  serial.carrier = false;
  // Nothing is there to send, but the call still finds the carrier gone and ends the program.
  EXPECT_EQ(ExpectEnd([] { DoorPrint(""); }), 0);
  EXPECT_EQ(GetCursor(), Pos(22, 7));
  // ScreenRowText reads the live screen, so the expected row is put together from the saved copy.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(ScreenRowText(r), [&] {
      std::string s;
      for (const Cell& c : before.cell[r]) s += static_cast<char>(c.ch);
      return s;
    }()) << r;
}

TEST_F(Console, ClearWindowKeepsTheStatusRows) {
  FillScreen();
  SetCursor(Pos(12, 40));
  ClearWindow();
  EXPECT_EQ(GetCursor(), Pos(0, 0));
  for (int r = 0; r < 23; ++r) {
    EXPECT_EQ(ScreenRowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(Screen.cell[r][79].attr, 7);
  }
  ExpectStatusRowsUntouched();
}

TEST_F(Console, ClearLocalScreenBlanksTheStatusRowsToo) {
  FillScreen();
  SetCursor(Pos(24, 40));
  ClearLocalScreen();
  EXPECT_EQ(GetCursor(), Pos(0, 0));
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(ScreenRowText(r), std::string(80, ' ')) << r;
    EXPECT_EQ(Screen.cell[r][0].attr, 7) << r;
  }
}

TEST_F(Console, WriteAtCursorKeepsEachCellsColours) {
  FillScreen();
  // Gives the middle cell its own colour; a write that used one colour for the whole text would be
  // caught there.
  Screen.cell[23][6].attr = 0x1F;
  SetCursor(Pos(23, 5));
  WriteAtCursor("abc");
  EXPECT_EQ(ScreenRowText(23).substr(4, 5), "3abc3");
  EXPECT_EQ(Screen.cell[23][5].attr, 0x70);
  EXPECT_EQ(Screen.cell[23][6].attr, 0x1F);
  EXPECT_EQ(Screen.cell[23][7].attr, 0x70);
  EXPECT_EQ(GetCursor(), Pos(23, 8));
}

TEST_F(Console, WriteAtCursorShowsControlBytesAndNeverWraps) {
  FillScreen();
  SetCursor(Pos(23, 77));
  // Only three of the five bytes fit from column 77; 'y' and 'z' are dropped, and the cursor stays
  // on column 79.
  WriteAtCursor("\r\nxyz");
  EXPECT_EQ(Screen.cell[23][77].ch, '\r');
  EXPECT_EQ(Screen.cell[23][78].ch, '\n');
  EXPECT_EQ(Screen.cell[23][79].ch, 'x');
  EXPECT_EQ(GetCursor(), Pos(23, 79));
  for (int c = 0; c < 80; ++c) EXPECT_EQ(Screen.cell[24][c].ch, '4');
}

TEST_F(Console, GetAndSetCursorUseRowTimes256PlusColumn) {
  SetCursor(0x1005);
  EXPECT_EQ(Screen.row, 16);
  EXPECT_EQ(Screen.col, 5);
  EXPECT_EQ(GetCursor(), 0x1005);
  // 0x1950 is row 25, column 80, one past each edge.
  SetCursor(0x1950);  // off the screen: the model keeps its cursor on it
  EXPECT_EQ(GetCursor(), Pos(24, 79));
}

TEST_F(Console, SetCursorShapeByVideoMode) {
  const struct {
    int16_t flag;
    uint8_t mode;
    uint16_t type;
  } cases[] = {{1, 7, 0x0C0D}, {1, 3, 0x0607}, {0, 7, 0x2000}, {0, 3, 0x2000},
               {0x0100, 3, 0x2000}, {0x0101, 3, 0x0607}, {-1, 7, 0x0C0D}};
  for (const auto& c : cases) {
    Screen.video_mode = c.mode;
    SetCursorShape(c.flag);
    EXPECT_EQ(Screen.cursor_type, c.type) << c.flag << " in mode " << int(c.mode);
  }
}

TEST_F(Console, LocalReadKeyGivesKeyCodes) {
  keyboard.PushChar('a');
  keyboard.PushScan(59);    // F1
  keyboard.PushScan(103);   // Ctrl-F10
  keyboard.Push(0x1C0D);    // Enter: the character wins over the scan code
  // A key with a character gives that character; one without gives 256 plus its scan code, so F1
  // is 256 + 59 = 315.
  EXPECT_EQ(LocalReadKey(), 97);
  EXPECT_EQ(LocalReadKey(), 315);
  EXPECT_EQ(LocalReadKey(), 359);
  EXPECT_EQ(LocalReadKey(), 13);
}

TEST_F(Console, LocalKeyWaitingGivesTheKeystrokeWordAndLeavesTheKey) {
  EXPECT_EQ(LocalKeyWaiting(), 0);
  keyboard.PushScan(68);
  // Scan code 68 is 0x44 and sits in the high byte with no character below it. Looking twice gives
  // the same word because the key stays queued until LocalReadKey takes it.
  EXPECT_EQ(LocalKeyWaiting(), 0x4400);
  EXPECT_EQ(LocalKeyWaiting(), 0x4400);
  EXPECT_EQ(LocalReadKey(), 324);
  EXPECT_EQ(LocalKeyWaiting(), 0);
}

TEST_F(Console, LocalPrintScrollsLikeDoorPrintAndNeverReachesTheModem) {
  OpenLine();
  // Flag 0 and an open port would let DoorPrint through, so the empty modem text is owed to
  // LocalPrint itself.
  local_only_flag = 0;
  FillScreen();
  SetCursor(Pos(22, 0));
  const std::string out = "child\r\noutput";
  LocalPrint(out.data(), out.size());
  EXPECT_EQ(ScreenRowText(21).substr(0, 5), "child");
  EXPECT_EQ(ScreenRowText(22).substr(0, 6), "output");
  EXPECT_EQ(serial.sent, "");
  ExpectStatusRowsUntouched();
}

TEST_F(Console, SetTextAttributeColoursWhatIsPrintedNext) {
  SetTextAttribute(14);
  DoorPrint("y");
  EXPECT_EQ(Screen.cell[0][0].attr, 14);
}

TEST_F(Console, IdleWaitDrawsThenSleepsUntilTheDeadlineItIsGiven) {
  const int flushes = display.flushes;
  IdleWaitForInput(4321);
  EXPECT_EQ(display.flushes, flushes + 1);
  EXPECT_EQ(idle.waits, 1);
  EXPECT_EQ(clock.ElapsedMs(), 4321);
  // With no deadline of the caller's own it still has a bound.
  IdleWaitForInput();
  EXPECT_EQ(idle.last_max_ms, 60000);
}

// A typed key's echo is drawn on the sysop's screen once the caller's side
// has been quiet for 2 ms: the wait sleeps first, then draws and sleeps on.
TEST_F(Console, AnEchoIsDrawnOnceTheCallerIsQuietForAMoment) {
  DoorEcho("A");
  const int flushes = display.flushes;
  IdleWaitForInput(5000);
  EXPECT_EQ(display.flushes, flushes);
  EXPECT_EQ(clock.ElapsedMs(), 2);
  IdleWaitForInput(5000);
  EXPECT_EQ(display.flushes, flushes + 1);
  EXPECT_EQ(clock.ElapsedMs(), 5002);
  // What is no echo is drawn before the wait.
  DoorPrint("Press a key");
  IdleWaitForInput(100);
  EXPECT_EQ(display.flushes, flushes + 2);
}

// Output that follows an echo before the next wait (a prompt, a listing
// started by the key) is drawn as any output is, at once; more echoes keep
// waiting for the quiet line.
TEST_F(Console, OutputAfterAnEchoEndsItsWaitForAQuietLine) {
  const int flushes = display.flushes;
  DoorEcho("A");
  DoorPrint("\r\nFile Name : ");
  IdleWaitForInput(5000);
  EXPECT_EQ(display.flushes, flushes + 1);
  EXPECT_EQ(clock.ElapsedMs(), 5000);
  DoorPrint("Main Command : ");
  DoorEcho("B");
  DoorEcho("\b \b");
  IdleWaitForInput(5000);
  EXPECT_EQ(display.flushes, flushes + 1);
  EXPECT_EQ(clock.ElapsedMs(), 5002);
}

// Keys that keep coming are each echoed first, but the screen is drawn at
// most 10 ms after the first echo it lacks.
TEST_F(Console, KeysThatKeepComingLeaveTheScreenUndrawnAtMostTenMs) {
  const int flushes = display.flushes;
  for (int64_t ms = 1; ms <= 20; ++ms) {
    At(ms, [] {});  // a key each millisecond
  }
  while (display.flushes == flushes && clock.ElapsedMs() < 20) {
    DoorEcho("A");
    IdleWaitForInput(5000);
  }
  EXPECT_EQ(display.flushes, flushes + 1);
  EXPECT_EQ(clock.ElapsedMs(), 11);
}

TEST_F(Console, IdleWaitEndsWhenTheKeyboardHasAKeyDue) {
  keyboard.key_due_ms = 300;  // a lone ESC, once it has been quiet long enough
  IdleWaitForInput(5000);
  EXPECT_EQ(clock.ElapsedMs(), 300);
}

// A port with DCD tells of a lost carrier only when asked: the wait ends at
// the next second to ask.  A line whose hang-up wakes the wait needs no such
// wake-up.
TEST_F(Console, IdleWaitEndsAtTheNextSecondOnlyWhereTheCarrierMustBeAsked) {
  OpenLine();
  clock.AdvanceMs(250);
  IdleWaitForInput(5000);
  EXPECT_EQ(clock.ElapsedMs(), 1000);
  serial.carrier_loss_wakes = true;
  IdleWaitForInput(5000);
  EXPECT_EQ(clock.ElapsedMs(), 6000);
}

// A wake-up (a hang-up, a byte) in the second of the last test leaves the
// test owed: the next wait ends at the turn of the second to make it.
TEST_F(Console, IdleWaitOwesTheCarrierTestOfAWakeUpWithinTheSameSecond) {
  OpenLine();
  serial.carrier_loss_wakes = true;
  IdleWaitForInput(1000);  // tested at second 1
  At(1200, [] {});         // something arrives
  IdleWaitForInput(5000);
  EXPECT_EQ(clock.ElapsedMs(), 1200);
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(5000); }), 0);
  EXPECT_EQ(clock.ElapsedMs(), 2000);
}

TEST_F(Console, IdleWaitTestsTheCarrierAtMostOnceASecond) {
  OpenLine();
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(); }), 0);
  // Still within the same second: no second test.
  for (int i = 0; i < 5; ++i) IdleWaitForInput(100);
  EXPECT_EQ(clock.ElapsedMs(), 1500);
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(); }), 0);
}

// The once-a-second rule counts elapsed time: a clock set forward (summer
// time, NTP) brings no extra test, and one set back delays none.
TEST_F(Console, IdleWaitCarrierTestCountsElapsedTimeNotTheWallClock) {
  OpenLine();
  serial.carrier = false;
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(); }), 0);
  LocalDateTime later;
  later.year = 2031;
  later.hour = 3;
  clock.Set(later);
  IdleWaitForInput(10);
  clock.AdvanceMs(1000);
  LocalDateTime earlier;
  clock.Set(earlier);
  EXPECT_EQ(ExpectEnd([] { IdleWaitForInput(10); }), 0);
}

// On a clock that a test runs faster, the platform is asked to wait the
// real share of the door's deadline; the lone ESC, timed by the terminal's
// bytes, keeps its real length.
TEST_F(Console, OnAFasterClockTheWaitIsTheRealShareOfTheDeadline) {
  clock.pace = 10;
  OpenLine();
  clock.AdvanceMs(250);
  IdleWaitForInput(5000);
  EXPECT_EQ(idle.last_max_ms, 75);  // the door's 750 ms to the next second
  EXPECT_EQ(clock.ElapsedMs(), 1000);
  serial.carrier_loss_wakes = true;
  keyboard.key_due_ms = 300;
  IdleWaitForInput(5000);
  EXPECT_EQ(idle.last_max_ms, 300);
}

TEST_F(Console, IdleWaitLeavesTheCarrierAloneWithoutAPort) {
  serial.carrier = false;
  // Forty waits of 50 ms make two seconds, long enough for a once-a-second test to have come due.
  for (int i = 0; i < 40; ++i) IdleWaitForInput();
  EXPECT_EQ(end.ends, 0);
}

}  // namespace

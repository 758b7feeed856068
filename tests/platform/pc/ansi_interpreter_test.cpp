/*
 * Feeds bytes to the console writer and checks the resulting text screen: its cells, cursor and
 * current attribute. Each test sets up the screen model directly, writes text or escape sequences
 * through ConsoleWrite, and reads the model back. The screen lives on between writes, so a
 * sequence may be cut anywhere, and tests that loop over erase modes or unknown sequences start
 * each case with a fresh one. Rows and columns count from 0 in the model but from 1 in the
 * sequences.
 */
#include "platform/pc/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_platform.h"

namespace {

class AnsiInterpreter : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) { ConsoleWrite(screen, bytes.data(), bytes.size(), &display); }
  // There is no bounds check: from + count must not exceed the 80 columns.
  std::string Row(int r, int from = 0, int count = TextScreen::kCols) const {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(screen.cell[r][c].ch);
    return s;
  }
  void At(int r, int c) {
    screen.row = r;
    screen.col = c;
  }

  TextScreen screen;
  FakeDisplay display;
};

TEST_F(AnsiInterpreter, TextGoesAtTheCursorInTheCurrentColour) {
  screen.attr = 0x1E;
  Write("Hi");
  EXPECT_EQ(Row(0, 0, 3), "Hi ");
  EXPECT_EQ(screen.cell[0][0].attr, 0x1E);
  EXPECT_EQ(screen.cell[0][2].attr, 7);
  EXPECT_EQ(screen.col, 2);
}

TEST_F(AnsiInterpreter, CarriageReturnLineFeedBackspaceAndBellActAsOnThePc) {
  Write("abc\b");
  EXPECT_EQ(screen.col, 2);
  EXPECT_EQ(Row(0, 0, 3), "abc") << "backspace does not erase";
  Write("\r");
  EXPECT_EQ(screen.col, 0);
  Write("\n");
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.col, 0);
  Write("\b");
  EXPECT_EQ(screen.col, 0) << "backspace stops at column 0";
  Write("\a");
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(screen.col, 0);
}

TEST_F(AnsiInterpreter, OtherControlBytesShowTheirGlyphs) {
  // The length is given because the last byte is a NUL, which would otherwise end the string at
  // five.
  Write(std::string("\x01\t\x0c\x1a\x7f\x00", 6));
  EXPECT_EQ(Row(0, 0, 6), std::string("\x01\t\x0c\x1a\x7f\x00", 6));
  EXPECT_EQ(screen.col, 6);
}

// The wrap happens as soon as column 79 is written, not when the next character arrives, so the
// cursor is already on row 4 after "y".
TEST_F(AnsiInterpreter, WritingColumn79WrapsToTheNextRow) {
  At(3, 78);
  Write("xy");
  EXPECT_EQ(screen.cell[3][79].ch, 'y');
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.col, 0);
}

TEST_F(AnsiInterpreter, OnlyPastRow24DoesTheWholeScreenScroll) {
  for (int r = 0; r < 25; ++r) screen.cell[r][0].ch = static_cast<uint8_t>('A' + r);
  At(23, 0);
  Write("\n");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.cell[0][0].ch, 'A') << "a line feed into row 24 scrolls nothing";
  Write("\n");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.cell[0][0].ch, 'B');
  // Row 24 held 'A' + 24, which is 'Y', and has moved up by one.
  EXPECT_EQ(screen.cell[23][0].ch, 'Y');
  EXPECT_EQ(screen.cell[24][0].ch, ' ');
  EXPECT_EQ(screen.cell[24][0].attr, 7);
  At(24, 79);
  Write("z");
  EXPECT_EQ(screen.cell[23][79].ch, 'z') << "wrapping at the bottom scrolls too";
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.col, 0);
}

struct CursorCase {
  const char* seq;
  int from_row, from_col, row, col;
};

TEST_F(AnsiInterpreter, CursorMovesAreClampedToTheScreen) {
  // A missing or zero parameter counts as 1, so "ESC [ 0 A" still moves up one row and "ESC [ ; 7
  // H" goes to row 0, column 6.
  const CursorCase cases[] = {
      {"\x1b[A", 5, 5, 4, 5},      {"\x1b[3A", 5, 5, 2, 5},    {"\x1b[9A", 5, 5, 0, 5},
      {"\x1b[B", 5, 5, 6, 5},      {"\x1b[40B", 5, 5, 24, 5},  {"\x1b[C", 5, 5, 5, 6},
      {"\x1b[99C", 5, 5, 5, 79},   {"\x1b[2D", 5, 5, 5, 3},    {"\x1b[9D", 5, 5, 5, 0},
      {"\x1b[0A", 5, 5, 4, 5},     {"\x1b[H", 5, 5, 0, 0},     {"\x1b[10;20H", 0, 0, 9, 19},
      {"\x1b[10;20f", 0, 0, 9, 19}, {"\x1b[;7H", 3, 3, 0, 6},   {"\x1b[12H", 3, 3, 11, 0},
      {"\x1b[99;99H", 0, 0, 24, 79}, {"\x1b[0;0H", 4, 4, 0, 0},
  };
  for (const CursorCase& c : cases) {
    At(c.from_row, c.from_col);
    Write(c.seq);
    // The + 1 skips the ESC, so a failure message does not send a live sequence to the terminal of
    // whoever runs the test.
    EXPECT_EQ(screen.row, c.row) << c.seq + 1;
    EXPECT_EQ(screen.col, c.col) << c.seq + 1;
  }
  EXPECT_EQ(Row(0) + Row(24), std::string(160, ' ')) << "no byte of a sequence is shown";
}

TEST_F(AnsiInterpreter, SaveAndRestoreCursor) {
  At(7, 33);
  Write("\x1b[s\x1b[H\x1b[u");
  EXPECT_EQ(screen.row, 7);
  EXPECT_EQ(screen.col, 33);
}

struct SgrCase {
  const char* seq;
  uint8_t before, after;
};

TEST_F(AnsiInterpreter, GraphicRenditionSetsThePcAttribute) {
  // The attribute holds the foreground in bits 0-2, brightness in bit 3, the background in bits
  // 4-6 and blink in bit 7. ANSI and the PC order red and blue differently: ANSI 31 is PC colour 4
  // and 34 is 1. So "0;1;33" gives 6 for the colour plus 8 for brightness, 0x0E. Reverse on 0x0E
  // swaps 6 and 0 and keeps the 8, giving 0x68.
  const SgrCase cases[] = {
      {"\x1b[0;1;33m", 0x07, 0x0E},  // the door's yellow
      {"\x1b[0;1;31m", 0x07, 0x0C},  // warnings in red
      {"\x1b[0;1;37m", 0x07, 0x0F},  // the caller's typing, white
      {"\x1b[0;37m", 0x0E, 0x07},
      {"\x1b[m", 0x1F, 0x07},
      {"\x1b[0m", 0x1F, 0x07},
      {"\x1b[34m", 0x07, 0x01},
      {"\x1b[32;44m", 0x07, 0x12},
      {"\x1b[1m", 0x04, 0x0C},
      {"\x1b[5m", 0x07, 0x87},
      {"\x1b[7m", 0x0E, 0x68},         // colours swap; the brightness bit stays
      {"\x1b[8m", 0x17, 0x11},
      {"\x1b[22;25m", 0x8F, 0x07},
      {"\x1b[39;49m", 0x5A, 0x0F},
      {"\x1b[4m", 0x07, 0x07},          // underline: the colour screen has none
      {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m", 0x07, 0x04},     // the 16th is kept
      {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m", 0x07, 0x07},   // the 17th is dropped
      {"\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1m", 0x07, 0x07},
  };
  for (const SgrCase& c : cases) {
    screen.attr = c.before;
    Write(c.seq);
    EXPECT_EQ(screen.attr, c.after) << c.seq + 1;
  }
}

TEST_F(AnsiInterpreter, EraseDisplayTwoClearsTheWholeScreenAndHomes) {
  for (int r = 0; r < 25; ++r) screen.cell[r][5].ch = 'x';
  screen.attr = 0x1E;
  At(10, 10);
  Write("\x1b[2J");
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.col, 0);
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(screen.cell[r][5].ch, ' ') << r;
    EXPECT_EQ(screen.cell[r][5].attr, 0x1E) << "blanked in the current colour";
  }
}

TEST_F(AnsiInterpreter, EraseDisplayFromAndToTheCursor) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) screen.cell[r][c].ch = 'x';
  At(10, 40);
  // Both forms include the cursor's own cell. This one runs first, so that column 39 can be seen
  // to survive it before 1J blanks that side too.
  Write("\x1b[J");
  EXPECT_EQ(screen.cell[10][39].ch, 'x');
  EXPECT_EQ(screen.cell[10][40].ch, ' ');
  EXPECT_EQ(screen.cell[24][79].ch, ' ');
  EXPECT_EQ(screen.cell[9][79].ch, 'x');
  Write("\x1b[1J");
  EXPECT_EQ(screen.cell[0][0].ch, ' ');
  EXPECT_EQ(screen.cell[10][39].ch, ' ');
  EXPECT_EQ(screen.row, 10) << "only 2J moves the cursor";
  EXPECT_EQ(screen.col, 40);
}

TEST_F(AnsiInterpreter, EraseLineModes) {
  // With the cursor on the "d" in column 3, 0K leaves "abc" and 1K leaves "ef": each mode erases
  // the "d" as well.
  const struct {
    const char* seq;
    const char* row;
  } cases[] = {{"\x1b[K", "abc   "}, {"\x1b[0K", "abc   "}, {"\x1b[1K", "    ef"}, {"\x1b[2K", "      "}};
  for (const auto& c : cases) {
    screen = TextScreen();
    Write("abcdef");
    At(0, 3);
    Write(c.seq);
    EXPECT_EQ(Row(0, 0, 6), c.row) << c.seq + 1;
    EXPECT_EQ(screen.col, 3);
  }
}

TEST_F(AnsiInterpreter, ThePromptEraserOfTheMorePrompt) {
  // The prompt is 14 characters long, its trailing space included, so moving left 14 from column
  // 17 lands on column 3, just after "abc".
  Write("abc" + std::string("More (Y/n/=)? ") + "\x1b[14D\x1b[K");
  EXPECT_EQ(Row(0, 0, 20), "abc" + std::string(17, ' '));
  EXPECT_EQ(screen.col, 3);
}

TEST_F(AnsiInterpreter, UnknownSequencesAreSwallowedWhole) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x1bc" would
  // be a single oversized escape, not ESC and "c".
  const char* unknown[] = {"\x1b[?25l", "\x1b[=7h", "\x1b[6n", "\x1b[1 q", "\x1b[38:5:1m",
                           "\x1b" "c", "\x1b(B", "\x1b[>0c", "\x1b" "7", "\x1b[!p"};
  for (const char* seq : unknown) {
    screen = TextScreen();
    Write(std::string(seq) + "ok");
    EXPECT_EQ(Row(0, 0, 3), "ok ") << seq + 1;
    EXPECT_EQ(screen.attr, 7) << seq + 1;
  }
}

TEST_F(AnsiInterpreter, ASequenceMayArriveInPieces) {
  Write("\x1b");
  // The cut falls inside the number 10, so digits gathered so far must outlast the call. The whole
  // is "10;5H", which is row 9, column 4.
  Write("[1");
  Write("0;5");
  Write("H*");
  EXPECT_EQ(screen.cell[9][4].ch, '*');
}

TEST_F(AnsiInterpreter, ControlBytesInsideASequenceActAndTheSequenceGoesOn) {
  At(2, 10);
  // The carriage return takes the cursor from column 10 to 0 at once, then "3C" moves it to 3. Had
  // the return been dropped, the column would be 13.
  Write("\x1b[\r3C");
  EXPECT_EQ(screen.row, 2);
  EXPECT_EQ(screen.col, 3);
}

TEST_F(AnsiInterpreter, EscStartsAfreshInsideASequence) {
  Write("\x1b[12\x1b[5Cx");
  EXPECT_EQ(screen.cell[0][5].ch, 'x');
}

TEST_F(AnsiInterpreter, AHighByteEndsASequenceAndIsShown) {
  Write("\x1b[3\xb0");
  EXPECT_EQ(screen.cell[0][0].ch, 0xB0);
  EXPECT_EQ(screen.col, 1);
  // "A" would have ended the sequence as a cursor move; here it must print as a letter.
  Write("A");
  EXPECT_EQ(screen.cell[0][1].ch, 'A') << "back in plain text";
}

TEST_F(AnsiInterpreter, HugeParametersDoNotOverflow) {
  // The number does not fit in 32 bits, so it must be limited while its digits are read, before
  // the clamp to the screen.
  Write("\x1b[99999999999;99999999999H");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.col, 79);
}

// Whatever bytes arrive, the cursor stays on the screen and nothing is
// written outside the model (the sanitizer build checks the latter).
TEST_F(AnsiInterpreter, RandomBytesKeepTheModelSound) {
  // The fixed seed makes each run send the same bytes, so a failure can be repeated. The top byte
  // is used because the low bits of such a generator repeat after short periods.
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed >> 24);
  };
  const char alphabet[] = "\x1b[;0123456789ABCDHJKfmsu?\r\n\b\a ";
  for (int i = 0; i < 200000; ++i) {
    const uint8_t b = next();
    // About 200 in 256 bytes come from the alphabet, so that whole sequences form often; the
    // others are arbitrary. The - 1 leaves out the literal's closing NUL.
    const uint8_t byte = b < 200 ? static_cast<uint8_t>(alphabet[b % (sizeof alphabet - 1)]) : next();
    // The alphabet includes BEL, so this also runs the bell with no display attached.
    ConsoleWriteByte(screen, byte, nullptr);
    ASSERT_GE(screen.row, 0);
    ASSERT_LT(screen.row, TextScreen::kRows);
    ASSERT_GE(screen.col, 0);
    ASSERT_LT(screen.col, TextScreen::kCols);
  }
}

}  // namespace

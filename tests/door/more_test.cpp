// WAIT: the MORE pager at each line end and the press-any-key pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/doorkit.h"
#include "door/gettime.h"
#include "door/wait.h"
#include "tests/door/kit_input_fixture.h"

namespace {

// Drives the pager through NewLines and the pause through PressAnyKey, and compares the bytes sent
// with the exact prompts and erasers spelled out here. Keys are queued on the modem or the local
// keyboard before the call, or scheduled with At so that they arrive during the wait. The answer
// shows up in the KitState flags and in DoorState.LineCount. Both waits share the silence limit,
// which ends the door after more than four minutes without a key.
const std::string kMorePlain = "MORE - [Y]es, [N]o, [C]ontinous ";
const std::string kRedisplayPlain = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
const std::string kMoreAnsi =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, [\x1b[31mC\x1b[33m]ontinous\x1b[0m ";
const std::string kRedisplayAnsi =
    "\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, [\x1b[31mC\x1b[33m]ontinous, "
    "[\x1b[31mR\x1b[33m]edisplay\x1b[0m ";
const std::string kPausePlain = "Press [Any Key] To Continue ";
const std::string kPauseAnsi = "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
const std::string kYellow = "\x1b[0;1;33m";

// Builds the eraser for a plain caller: step back, overwrite with a blank, step back again, once
// per column. The count must equal the visible width of the prompt, such as 32 for kMorePlain.
std::string Erase(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}

std::string LineEnds(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

constexpr uint16_t Scan(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// A file display in progress: prompts may be shown.
class MoreTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    OpenLine();
    DoorState.MoreEnabled = 1;
    // Mode 0 selects the prompt without Redisplay, 1 the one with it, and 2 the press-any-key
    // text. Tests that need another mode set it after this.
    KitState.MoreMode = 0;
  }
};

TEST_F(MoreTest, ThePromptComesAfterThe24thLineEnd) {
  CallerTypes("Y");   // typed early; the pager leaves it for the prompt
  NewLines(23);
  EXPECT_EQ(serial.sent, LineEnds(23));
  EXPECT_EQ(DoorState.LineCount, 23);
  EXPECT_EQ(ComRxEmpty(), 0);
  NewLines(1);
  // The early Y is taken only now, by the prompt, and the line count starts again from 0 for the
  // next page.
  EXPECT_EQ(serial.sent, LineEnds(24) + kMorePlain + Erase(32));
  EXPECT_EQ(DoorState.LineCount, 0);
  EXPECT_EQ(ComRxEmpty(), 1);
}

TEST_F(MoreTest, EachAnswerSetsItsFlags) {
  struct Case {
    const char* keys;
    int16_t mode;
    int16_t abort, non_stop, redisplay, line_count;
  };
  // The columns are keys, mode, abort, non-stop, redisplay and line count. R counts only in mode
  // 1, where it is offered; in mode 0 the prompt passes over it and "RY" is answered by the Y.
  // Keys that are no answer are dropped without an echo.
  const std::vector<Case> cases = {
      {"Y", 0, 0, 0, 0, 0},      {"y", 1, 0, 0, 0, 0},      {"\r", 0, 0, 0, 0, 0},
      {" ", 1, 0, 0, 0, 0},      {"N", 0, 1, 0, 0, 1},      {"n", 1, 1, 0, 0, 1},
      {"C", 0, 0, 1, 0, 0},      {"c", 1, 0, 1, 0, 0},      {"R", 1, 0, 0, 1, 0},
      {"RY", 0, 0, 0, 0, 0},     {"\x1b" "5" "0Y", 1, 0, 0, 0, 0},
      {"\b\t" "ZC", 0, 0, 1, 0, 0},
  };
  DoorState.PageLength = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    KitState.MoreMode = c.mode;
    // A flag left over from the case before would spoil this one; a non-stop flag still set would
    // even keep the prompt away.
    KitState.MoreAbort = KitState.MoreNonStop = KitState.MoreRedisplay = 0;
    DoorState.LineCount = 0;
    serial.sent.clear();
    CallerTypes(c.keys);
    NewLines(2);
    EXPECT_EQ(KitState.MoreAbort, c.abort);
    EXPECT_EQ(KitState.MoreNonStop, c.non_stop);
    EXPECT_EQ(KitState.MoreRedisplay, c.redisplay);
    EXPECT_EQ(DoorState.LineCount, c.line_count);
    EXPECT_EQ(ComRxEmpty(), 1);   // the ignored keys were used up too
    const std::string& prompt = c.mode == 0 ? kMorePlain : kRedisplayPlain;
    std::string want = LineEnds(2) + prompt + Erase(c.mode == 0 ? 32 : 45);
    // After No one more line end follows the eraser. It is counted on the fresh page, which is why
    // the N cases expect a line count of 1 and the others 0.
    if (c.abort) want += "\r\n";
    EXPECT_EQ(serial.sent, want);
  }
}

TEST_F(MoreTest, AnsiPromptsAndErasersAreSentByteForByte) {
  DoorState.AnsiMode = 1;
  DoorState.PageLength = 1;
  CallerTypes("Y");
  NewLines(1);
  // An ANSI caller gets one cursor move of 32 columns and a clear to the end of the line. The 32
  // is the width of the visible text, without the colour codes, and yellow is set again last
  // because the prompt ends by resetting the colours.
  EXPECT_EQ(serial.sent, "\r\n" + kMoreAnsi + "\x1b[32D\x1b[K" + kYellow);
  serial.sent.clear();
  KitState.MoreMode = 1;
  CallerTypes("Y");
  NewLines(1);
  EXPECT_EQ(serial.sent, "\r\n" + kRedisplayAnsi + "\x1b[45D\x1b[K" + kYellow);
}

TEST_F(MoreTest, PlainPromptsHaveTheWidthsOfTheirErasers) {
  EXPECT_EQ(kMorePlain.size(), 32u);
  EXPECT_EQ(kRedisplayPlain.size(), 45u);
  EXPECT_EQ(kPausePlain.size(), 28u);
  DoorState.PageLength = 1;
  KitState.MoreMode = 1;
  CallerTypes("\r");
  NewLines(1);
  EXPECT_EQ(serial.sent, "\r\n" + kRedisplayPlain + Erase(45));
}

TEST_F(MoreTest, TheLocalScreenShowsThePromptAndLosesItAgain) {
  DoorState.PageLength = 1;
  // No key is queued beforehand, so the prompt stays up until this runs at 1000 ms; the checks
  // inside see the screen in the middle of the wait, and the Y then lets NewLines return.
  At(1000, [&] {
    EXPECT_NE(ScreenText().find(kMorePlain), std::string::npos);
    EXPECT_EQ(Screen.cursor_type, 0x0607);   // shown while the caller decides
    CallerTypes("Y");
  });
  NewLines(1);
  EXPECT_EQ(ScreenText().find("MORE"), std::string::npos);
  // This cursor shape hides the cursor again once the prompt is gone.
  EXPECT_EQ(Screen.cursor_type, 0x2000);
}

// Opens the line but leaves MoreEnabled and MoreMode as the base fixture has them, for tests
// outside a file display and for the pause itself.
class PagerIdleTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    OpenLine();
  }
};

TEST_F(PagerIdleTest, OutsideADisplayThePageEndShowsNothingAndRestartsTheSilenceCount) {
  DoorState.MoreEnabled = 0;
  // Moves the clock away from the last key time, so that the equality below can hold only if the
  // page end itself restarted the count.
  clock.AdvanceSeconds(100);
  NewLines(24);
  EXPECT_EQ(serial.sent, LineEnds(24));
  EXPECT_EQ(DoorState.LineCount, 0);
  EXPECT_EQ(KitState.LastKeySeconds, ElapsedSeconds());
  NewLines(1);
  EXPECT_EQ(DoorState.LineCount, 1);
}

TEST_F(MoreTest, PageLengthZeroNeverPromptsAndDropsOneKeyPerLineEnd) {
  DoorState.PageLength = 0;
  CallerTypes("AB");
  NewLines(1);
  EXPECT_EQ(KitState.MoreNonStop, 1);
  // One line end uses up one byte: the A is gone and the B still waits for the next.
  EXPECT_EQ(ComPeek(), 'B');
  NewLines(1);
  EXPECT_EQ(ComRxEmpty(), 1);
  NewLines(50);
  EXPECT_EQ(serial.sent, LineEnds(52));
  EXPECT_EQ(DoorState.LineCount, 0);
}

TEST_F(MoreTest, PageLengthZeroCtrlKShowsThePromptOnce) {
  DoorState.PageLength = 0;
  NewLines(3);
  CallerTypes("\x0bY");
  NewLines(1);
  NewLines(3);
  // Three line ends pass freely, the fourth finds Ctrl-K and prompts, and the Y lets the last
  // three through. With no page length there is no later page end to prompt at.
  EXPECT_EQ(serial.sent, LineEnds(4) + kMorePlain + Erase(32) + LineEnds(3));
  EXPECT_EQ(KitState.MoreNonStop, 1);   // set again at the next line
}

TEST_F(PagerIdleTest, PageLengthZeroOutsideADisplayTakesCtrlXWithoutAPrompt) {
  DoorState.PageLength = 0;
  CallerTypes("\x18");
  NewLines(1);
  EXPECT_EQ(serial.sent, "\r\n");
  EXPECT_EQ(ComRxEmpty(), 1);
  EXPECT_EQ(KitState.MoreNonStop, 0);
}

TEST_F(MoreTest, AfterContinueCtrlKIsNoticedOnlyAtThePageBoundary) {
  DoorState.PageLength = 5;
  KitState.MoreNonStop = 1;
  NewLines(2);
  CallerTypes("\x0bY");
  NewLines(2);
  EXPECT_EQ(serial.sent, LineEnds(4));
  // Four of five lines are out and the key is still unread in the ring. The fifth line end reads
  // it, shows the prompt and clears the non-stop flag.
  EXPECT_EQ(ComPeek(), 11);
  NewLines(1);
  EXPECT_EQ(serial.sent, LineEnds(5) + kMorePlain + Erase(32));
  EXPECT_EQ(KitState.MoreNonStop, 0);
}

TEST_F(MoreTest, InNonStopTheModemByteCountsWhenBothWait) {
  struct Case {
    uint16_t local;
    std::string modem;
    bool stops;
  };
  // When both sources hold a key, both are used up but the modem byte decides: a local 11 with a
  // modem A runs on, while a local a with a modem Ctrl-K stops. Alone, either source can stop the
  // display.
  const std::vector<Case> cases = {
      {11, "A", false}, {'a', "\x0b", true}, {24, "", true}, {'q', "", false}, {0, "\x18", true},
  };
  DoorState.PageLength = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modem + std::to_string(c.local));
    KitState.MoreNonStop = 1;
    serial.sent.clear();
    if (c.local != 0) keyboard.Push(c.local);
    CallerTypes(c.modem);
    // The answer at the prompt, queued behind the key under test.
    if (c.stops && c.local != 0) keyboard.PushChar('Y');
    if (c.stops && c.local == 0) CallerTypes("Y");
    NewLines(1);
    EXPECT_TRUE(keyboard.keys.empty());
    EXPECT_EQ(ComRxEmpty(), 1);
    EXPECT_EQ(serial.sent, c.stops ? "\r\n" + kMorePlain + Erase(32) : "\r\n");
  }
}

TEST_F(MoreTest, NoAnswerForMoreThanFourMinutesEndsTheDoor) {
  DoorState.PageLength = 1;
  // If these 200 seconds counted, the door would end after about 41 more. The check for at least
  // 241000 ms shows that the prompt starts a new count.
  KitState.LastKeySeconds = ElapsedSeconds() - 200;   // counted from the prompt
  EXPECT_EQ(ExpectEnd([] { NewLines(1); }), 0);
  EXPECT_EQ(serial.sent.find("\r\n" + kMorePlain + std::string(kNoResponse)), 0u);
  EXPECT_GE(clock.ElapsedMs(), 241000);
  // It slept between polls all along, waking at most once a second.
  EXPECT_GE(idle.waits, 1);
  EXPECT_LE(idle.waits, 242);
}

TEST_F(MoreTest, SysopKeysAreLetThroughAtEachLineEnd) {
  struct Case {
    uint16_t word;
    bool taken;
  };
  const std::vector<Case> cases = {
      {Scan(59), true},  {Scan(60), true},  {Scan(61), true},  {Scan(62), true},
      {Scan(64), true},  {Scan(65), true},  {Scan(67), true},  {Scan(71), true},
      {Scan(73), true},  {Scan(79), true},  {Scan(81), true},  {Scan(72), false},
      {Scan(80), false}, {Scan(82), false}, {Scan(103), false}, {'a', false},
      {Scan(58), false}, {Scan(69), false},
  };
  // With prompts off, a key can vanish only through the check at the line end. The 18 cases send
  // 18 line ends, fewer than the 24 of a page, so the page end never comes into play.
  DoorState.MoreEnabled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word >> 8);
    // Keys that are not let through stay in the queue, so the one from the case before must go
    // first.
    keyboard.keys.clear();
    keyboard.Push(c.word);
    NewLines(1);
    EXPECT_EQ(keyboard.keys.empty(), c.taken);
  }
}

TEST_F(MoreTest, F5AtALineEndRunsTheShell) {
  DoorState.MoreEnabled = 0;
  keyboard.PushScan(63);
  NewLines(1);
  EXPECT_EQ(interpreter.shells, 1);
  EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(MoreTest, AWaitingModemByteGoesFirstAndTheFunctionKeyWaits) {
  DoorState.MoreEnabled = 0;
  keyboard.PushScan(63);
  CallerTypes("x");
  // A line end serves one key, and the modem byte comes first. The shell key is still queued for
  // the next line end, so neither is lost.
  NewLines(1);
  EXPECT_EQ(interpreter.shells, 0);
  EXPECT_EQ(ComRxEmpty(), 1);
  NewLines(1);
  EXPECT_EQ(interpreter.shells, 1);
}

TEST_F(MoreTest, PausePagesUseThePressAnyKeyPrompt) {
  KitState.MoreMode = 2;
  DoorState.PageLength = 2;
  // In this mode Ctrl-K is just a key that ends the pause; it leaves the abort and non-stop flags
  // at 0.
  CallerTypes("\x0b");
  NewLines(2);
  EXPECT_EQ(serial.sent, LineEnds(2) + kPausePlain + Erase(28));
  EXPECT_EQ(KitState.MoreAbort, 0);
  EXPECT_EQ(KitState.MoreNonStop, 0);
  EXPECT_EQ(Screen.cursor_type, 0x2000);
}

// --- PressAnyKey ------------------------------------------------------------

using PressAnyKeyTest = PagerIdleTest;

TEST_F(PressAnyKeyTest, PromptAndEraserForBothKindsOfCaller) {
  CallerTypes("x");
  PressAnyKey();
  EXPECT_EQ(serial.sent, kPausePlain + Erase(28));
  serial.sent.clear();
  DoorState.AnsiMode = 1;
  CallerTypes("x");
  PressAnyKey();
  EXPECT_EQ(serial.sent, kPauseAnsi + "\x1b[28D\x1b[K" + kYellow);
}

TEST_F(PressAnyKeyTest, OnlyPrintableEnterCtrlKAndCtrlXEndThePause) {
  struct Case {
    std::string modem;
    uint16_t local;
    bool ends;
  };
  // Local function keys do not end the pause, though they are used up; a local digit ends it just
  // as a modem key does.
  const std::vector<Case> cases = {
      {" ", 0, true},      {"a", 0, true},          {"~", 0, true},
      {"\r", 0, true},     {"\x0b", 0, true},       {"\x18", 0, true},
      {"\x1b", 0, false},  {"\b", 0, false},        {std::string(1, '\0'), 0, false},
      {"\x7f", 0, false},  {"\xc8", 0, false},      {"\x01", 0, false},
      {"", Scan(71), false}, {"", Scan(72), false}, {"", '5', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modem + std::to_string(c.local));
    CallerTypes(c.modem);
    if (c.local != 0) keyboard.Push(c.local);
    // Without this later key a case that does not end the pause would run into the silence limit
    // and end the door.
    if (!c.ends) At(clock.ElapsedMs() + 5000, [&] { CallerTypes("!"); });
    int64_t before = clock.ElapsedMs();
    PressAnyKey();
    EXPECT_EQ(ComRxEmpty(), 1);
    EXPECT_TRUE(keyboard.keys.empty());
    // A key that does not count keeps the pause going until the "!".
    EXPECT_EQ(clock.ElapsedMs() - before >= 5000, !c.ends);
  }
}

TEST_F(PressAnyKeyTest, NoKeyForMoreThanFourMinutesEndsTheDoor) {
  EXPECT_EQ(ExpectEnd([] { PressAnyKey(); }), 0);
  EXPECT_EQ(serial.sent.find(kPausePlain + std::string(kNoResponse)), 0u);
  EXPECT_GE(idle.waits, 1);
  // The limit strikes at 241 seconds, so 242 allows one wake-up a second and one more.
  EXPECT_LE(idle.waits, 242);
}

}  // namespace

namespace {

// On a real port a send returns when the bytes are queued in the kernel:
// the wait for the answer starts once the prompt has left the port.
TEST_F(MoreTest, ThePromptHasLeftThePortBeforeTheWaitBegins) {
  int64_t drained_ms = -1;
  serial.on_drain = [&] {
    clock.AdvanceSeconds(200);   // a slow line still sending the page
    drained_ms = clock.ElapsedMs();
  };
  // The answer comes 439 seconds after the start but 239 after the drain. Counted from the moment
  // the prompt was written, it would be too late and the door would end; counted from the drain,
  // it is just within 240.
  At(200000 + 239000, [&] { CallerTypes("Y"); });
  NewLines(24);
  ASSERT_EQ(serial.drained_at.size(), 1u);
  // Drained once, after 48 bytes of line ends and the 32 of the prompt, so the prompt itself was
  // part of what the port had to send.
  EXPECT_EQ(serial.drained_at[0], LineEnds(24).size() + kMorePlain.size());
  EXPECT_EQ(drained_ms, 200000);
}

TEST_F(MoreTest, CtrlKInNonStopThrowsAwayWhatIsQueuedBeforeThePrompt) {
  DoorState.PageLength = 2;
  KitState.MoreNonStop = 1;
  CallerTypes("\x0bY");
  NewLines(2);
  ASSERT_EQ(serial.output_discarded_at.size(), 1u);
  // The discard happens after the two line ends, at byte 4, and before the prompt is written. Any
  // later and it could throw away the prompt the caller has to answer.
  EXPECT_EQ(serial.output_discarded_at[0], LineEnds(2).size());
  EXPECT_EQ(serial.sent, LineEnds(2) + kMorePlain + Erase(32));
}

TEST_F(PressAnyKeyTest, ThePauseHasLeftThePortBeforeTheWaitBegins) {
  serial.on_drain = [&] { clock.AdvanceSeconds(200); };
  // Again 239 seconds after a drain that took 200, so the pause survives only if its silence count
  // starts after the drain.
  At(200000 + 239000, [&] { CallerTypes("x"); });
  PressAnyKey();
  ASSERT_EQ(serial.drained_at.size(), 1u);
  EXPECT_EQ(serial.drained_at[0], kPausePlain.size());
}

}  // namespace

// DOORKIT input: the key gate and its sysop keys, the line editor, and the
// time limits that run at every poll.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "door/drive.h"
#include "door/gettime.h"
#include "tests/door/kit_input_fixture.h"

namespace {

// Tests the input path from a waiting byte or keystroke to what the caller, the sysop's screen and
// the shared state show. Tests queue keys beforehand or time them with At, then run GetKey,
// InputLine or a limit check and read serial.sent, Screen, DoorState and KitState. OpenLine comes
// first when a remote caller is meant; without it the door stays in local mode. Any poll may end
// the door, and ExpectEnd catches that. Scan builds the keystroke word of a key without a
// character, scan code in the high byte: Scan(59) is 0x3B00.
constexpr uint16_t Scan(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

using InputTest = KitInputTest;

// --- GetKey -------------------------------------------------------------

struct KeyCase {
  const char* name;
  std::string modem;     // bytes waiting in the ring
  uint16_t local;        // keystroke word waiting, 0 = none
  int16_t chat;          // ChatActive
  KeyCode want;
};

// Letters become upper case except during chat. Modem bytes above 127 must stay positive, so 0xC8
// gives 200 and not -56. A local 255 gives 0 although a modem 255 gives 255. Ctrl-F10 comes back
// as 256 + 103 = 359, while the function keys listed with 0 are swallowed.
TEST_F(InputTest, GetKeyTurnsEachWaitingKeyIntoItsKeyCode) {
  const std::vector<KeyCase> cases = {
      {"modem lower case", "a", 0, 0, 65},
      {"modem lower case in chat", "a", 0, 1, 97},
      {"modem z", "z", 0, 0, 90},
      {"modem upper case", "Q", 0, 0, 81},
      {"modem NUL", std::string(1, '\0'), 0, 0, 0},
      {"modem 127", "\x7f", 0, 0, 127},
      {"modem 128", "\x80", 0, 0, 128},
      {"modem 200", "\xc8", 0, 0, 200},
      {"modem 255", "\xff", 0, 0, 255},
      {"modem Ctrl-K", "\x0b", 0, 0, 11},
      {"modem brace", "{", 0, 0, 123},
      {"local lower case", "", 'a', 0, 65},
      {"local lower case in chat", "", 'a', 1, 97},
      {"local digit", "", '7', 0, '7'},
      {"local 254", "", 0xFE, 0, 254},
      {"local 255", "", 0xFF, 0, 0},
      {"local F1", "", Scan(59), 0, 0},
      {"local PgUp", "", Scan(73), 0, 0},
      {"local F2", "", Scan(60), 0, 0},
      {"local Ctrl-F10", "", Scan(103), 0, 359},
      {"local Ctrl-F10 in chat", "", Scan(103), 1, 359},
      {"local F10 in chat", "", Scan(68), 1, 0},
      {"nothing", "", 0, 0, 0},
  };
  // One open line serves all the cases, so a byte or key left behind would be read by the next
  // case. The checks for an empty keyboard and ring rule that out.
  OpenLine();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    KitState.ChatActive = c.chat;
    CallerTypes(c.modem);
    if (c.local != 0) keyboard.Push(c.local);
    EXPECT_EQ(GetKey(), c.want);
    EXPECT_TRUE(keyboard.keys.empty());
    EXPECT_EQ(ComRxEmpty(), 1);
    EXPECT_EQ(serial.sent, "");   // none of these keys says anything
  }
}

TEST_F(InputTest, AWaitingModemByteWinsOverALocalKey) {
  OpenLine();
  keyboard.PushChar('l');
  CallerTypes("m");
  EXPECT_EQ(GetKey(), 'M');
  EXPECT_EQ(keyboard.keys.size(), 1u);   // the local key waits its turn
  EXPECT_EQ(GetKey(), 'L');
  EXPECT_EQ(GetKey(), 0);
}

TEST_F(InputTest, InLocalModeOnlyTheKeyboardIsRead) {
  // No OpenLine here, so this is the fixture's local mode.
  keyboard.PushChar('x');
  EXPECT_EQ(GetKey(), 'X');
  EXPECT_EQ(GetKey(), 0);
}

TEST_F(InputTest, GetKeyNeverWaits) {
  OpenLine();
  int64_t before = clock.ElapsedMs();
  // An empty poll must return at once without sleeping. The waiting is left to callers such as
  // InputLine.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(clock.ElapsedMs(), before);
  EXPECT_EQ(idle.waits, 0);
  EXPECT_EQ(clock.sleeps, 0);
}

// The -2 tells the caller of GetKey that the status rows were redrawn and no character was typed.
// InputLine needs the difference, because it sends its colour again after such a key.
TEST_F(InputTest, StatusKeysRedrawTheStatusRowsAndReturnMinusTwo) {
  OpenLine();
  DoorState.CallingFrom = "SPRINGFIELD, IL";
  keyboard.PushScan(79);   // End: the key legend
  EXPECT_EQ(GetKey(), -2);
  EXPECT_NE(ScreenRowText(23).find("[F5] = Dos Shell"), std::string::npos);
  // The legend covers the cells of the clock, so the clock is switched off until Home brings the
  // normal status back.
  EXPECT_EQ(KitState.StatusClockOn, 0);
  keyboard.PushScan(81);   // PgDn: the caller's details
  EXPECT_EQ(GetKey(), -2);
  EXPECT_NE(ScreenRowText(23).find("SPRINGFIELD, IL"), std::string::npos);
  keyboard.PushScan(71);   // Home: the normal status
  EXPECT_EQ(GetKey(), -2);
  EXPECT_NE(ScreenRowText(23).find("JOHN SMITH"), std::string::npos);
  EXPECT_EQ(KitState.StatusClockOn, 1);
  EXPECT_EQ(serial.sent, "");   // the caller sees none of it
}

// GetKey checks the time before it handles the key, so a change in TimeAdjust counts only from the
// next poll: 60 + 5 = 65. Two Down keys then take it from 5 to -5, and the poll after them gives
// 55.
TEST_F(InputTest, ArrowsAddOrTakeFiveMinutesFromTheNextCheck) {
  OpenLine();
  CheckTimeLeft();
  ASSERT_EQ(DoorState.MinutesNow, 60);
  keyboard.PushScan(72);   // Up
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(DoorState.TimeAdjust, 5);
  EXPECT_EQ(DoorState.MinutesNow, 60);   // counted at the next poll
  GetKey();
  EXPECT_EQ(DoorState.MinutesNow, 65);
  keyboard.PushScan(80);   // Down
  keyboard.PushScan(80);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(DoorState.TimeAdjust, -5);
  GetKey();
  EXPECT_EQ(DoorState.MinutesNow, 55);
}

TEST_F(InputTest, DownArrowWithThreeMinutesLeftEndsTheDoorAtTheNextPoll) {
  OpenLine();
  GiveMinutes(3);
  // 2 marks the warning as already given, so it cannot mix with the expiry text checked below. The
  // arrow then leaves 3 - 5 = -2 minutes.
  KitState.TimeWarning = 2;
  keyboard.PushScan(80);
  EXPECT_EQ(GetKey(), 0);
  serial.sent.clear();
  EXPECT_EQ(ExpectEnd([] { GetKey(); }), 0);
  EXPECT_EQ(DoorState.MinutesNow, -2);
  EXPECT_EQ(serial.sent.find(kExpired), 0u);
}

TEST_F(InputTest, F8ThrowsTheCallerOutWithTheMessageAndABell) {
  OpenLine();
  DoorState.AnsiMode = 1;
  keyboard.PushScan(66);
  int64_t before = clock.ElapsedMs();
  EXPECT_EQ(ExpectEnd([] { GetKey(); }), 0);
  EXPECT_EQ(serial.sent.find("\x1b[0;1;31m\r\n\r\nReturning You To The BBS\r\n\x07"), 0u);
  // The pause leaves the caller time to read the message before the line is given back.
  EXPECT_GE(clock.ElapsedMs() - before, 2000);
  EXPECT_FALSE(serial.open);   // LeaveDoor gave the line back
}

TEST_F(InputTest, F8DuringAOneLinePageDisplayLeavesWithoutAMorePrompt) {
  OpenLine();
  DoorState.MoreEnabled = 1;
  // With a page of one line, paging would ask for a key after each line of the farewell. No waits
  // at all shows that F8 bypasses it.
  DoorState.PageLength = 1;
  keyboard.PushScan(66);
  EXPECT_EQ(ExpectEnd([] { GetKey(); }), 0);
  EXPECT_EQ(serial.sent.find("MORE"), std::string::npos);
  EXPECT_EQ(idle.waits, 0);
}

TEST_F(InputTest, F10StartsTheChatAndReturnsEnter) {
  OpenLine();
  keyboard.PushScan(68);
  // The Escape has to be queued beforehand, as the chat runs inside GetKey and returns only once
  // the sysop ends it.
  keyboard.PushChar(27);   // the sysop ends the chat at once
  EXPECT_EQ(GetKey(), kKeyEnter);
  EXPECT_NE(serial.sent.find("Hi, This is SYSOP JONES"), std::string::npos);
  EXPECT_EQ(KitState.ChatActive, 0);
}

TEST_F(InputTest, F5RunsTheShellInOrderAndComesBackToTheDoorsDirectory) {
  OpenLine();
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/DOORS/TAPE");
  fs::create_directories(dir + "/ELSE");
  DosChDir(dir + "/DOORS/TAPE");
  // Taken from GetCurrentDir, so that both sides of the later comparison have the same form of
  // path.
  std::string before = GetCurrentDir();
  DoorPrint("old text on the window");
  serial.sent.clear();

  std::string sent_before_shell;
  interpreter.on_shell = [&] {
    // Copying the output inside the hook splits it at the shell: the notice must already be sent
    // when the shell starts, and the rest must follow its return.
    sent_before_shell = serial.sent;
    // The shell leaves the door in another directory on purpose, so that coming back has something
    // to undo.
    DosChDir(dir + "/ELSE");
    clock.AdvanceSeconds(10 * 60);   // ten minutes in the shell
  };
  keyboard.PushScan(63);
  EXPECT_EQ(GetKey(), kKeyEnter);

  EXPECT_EQ(interpreter.shells, 1);
  EXPECT_EQ(sent_before_shell, "\r\n\r\nSYSOP JONES Has Exited To Dos, Please Wait ...\r\n\x07");
  EXPECT_EQ(serial.sent.substr(sent_before_shell.size()), "\r\nI'm Back!\r\n\x07");
  EXPECT_EQ(GetCurrentDir(), before);
  // The silence count restarts after the shell. Its 600 seconds would otherwise exceed the 240
  // allowed and end the door at the next check.
  EXPECT_EQ(KitState.LastKeySeconds, ElapsedSeconds());
  EXPECT_EQ(DoorState.TimeAdjust, 10);   // the shell's minutes are given back
  // Ten minutes passed and ten were given back: 60 - 10 + 10 = 60.
  EXPECT_EQ(DoorState.MinutesNow, 60);
  EXPECT_EQ(ScreenText().find("old text"), std::string::npos);
  EXPECT_NE(ScreenRowText(23).find("JOHN SMITH"), std::string::npos);
}

// --- InputLine ------------------------------------------------------------

TEST_F(InputTest, InputLineKeepsOnlyWhatFitsTheFieldAndEchoesIt) {
  OpenLine();
  DoorState.AnsiMode = 1;
  CallerTypes("yesx\r");
  // The blanks passed in set the width of the field: three blanks take three characters, so the x
  // is neither stored nor echoed.
  std::string field = "   ";
  InputLine(field);
  EXPECT_EQ(field, "YES");
  EXPECT_EQ(serial.sent, "\x1b[0;1;37mYES\r\n");
}

TEST_F(InputTest, InputLineOnAnUntouchedFieldGivesAnEmptyText) {
  OpenLine();
  CallerTypes("\r");
  std::string field = "            ";
  InputLine(field);
  EXPECT_EQ(field, "");
  EXPECT_EQ(serial.sent, "\r\n");
}

TEST_F(InputTest, BackspaceAtTheStartSendsNothing) {
  OpenLine();
  // The two leading backspaces find nothing to erase. After the A, one backspace sends back,
  // blank, back, the next again sends nothing, and B takes the first place.
  CallerTypes("\b\ba\b\bb\r");
  std::string field = "   ";
  InputLine(field);
  EXPECT_EQ(field, "B");
  EXPECT_EQ(serial.sent, "A\b \bB\r\n");
}

// Each key's wait starts once the echo and the question have left the port;
// a caller whose line is gone while it drains is gone.
TEST_F(InputTest, InputLineWaitsForTheOutputToLeaveThePortBeforeEachKey) {
  OpenLine();
  PrintLine("Name? ", 0, 0);
  // Three drains of 150 seconds make 450, well over the 240 allowed. The line still completes
  // because draining time is not counted as the caller's silence.
  serial.on_drain = [&] { clock.AdvanceSeconds(150); };
  CallerTypes("ab\r");
  std::string field = "   ";
  InputLine(field);
  EXPECT_EQ(field, "AB");
  // Bytes sent at each drain: the six of the question, then 7 after the A and 8 after the B.
  EXPECT_EQ(serial.drained_at, (std::vector<size_t>{6, 7, 8}));
  serial.carrier = false;
  // With the hook gone the clock no longer jumps, so the ending below comes from the lost carrier
  // and not from silence.
  serial.on_drain = nullptr;
  EXPECT_EQ(ExpectEnd([&] { InputLine(field); }), 0);
}

TEST_F(InputTest, DelErasesLikeBackspace) {
  OpenLine();
  // The literal is split because a hex escape would take the following c as another digit. The
  // third Del meets an empty field and sends nothing.
  CallerTypes("ab\x7f\x7f\x7f" "c\r");
  std::string field = "   ";
  InputLine(field);
  EXPECT_EQ(field, "C");
  EXPECT_EQ(serial.sent, "AB\b \b\b \bC\r\n");
}

TEST_F(InputTest, InputLineIgnoresControlAndHighKeysSilently) {
  OpenLine();
  // The ten bytes are four ignored ones, then a, blank, b and tilde, an ignored tab and the Enter.
  // The inner blank is typed text and stays.
  CallerTypes(std::string("\x1b" "\x01" "\x80" "\xe9" "a b~\t\r", 10));
  std::string field = "      ";
  InputLine(field);
  EXPECT_EQ(field, "A B~");
  EXPECT_EQ(serial.sent, "A B~\r\n");
}

TEST_F(InputTest, InputLineMayEndWithTrailingBlanksTrimmed) {
  OpenLine();
  CallerTypes("a  \r");
  std::string field = "     ";
  InputLine(field);
  EXPECT_EQ(field, "A");
}

// Redrawing the status leaves the typing colour no longer in force, so InputLine sends it again
// when GetKey reports -2. That is why the sequence appears before both A and B.
TEST_F(InputTest, AStatusKeyDuringInputLineSendsTheTypingColourAgain) {
  OpenLine();
  DoorState.AnsiMode = 1;
  keyboard.PushChar('a');
  keyboard.PushScan(79);   // End
  keyboard.PushChar('b');
  keyboard.PushChar(13);
  std::string field = "  ";
  InputLine(field);
  EXPECT_EQ(field, "AB");
  EXPECT_EQ(serial.sent, "\x1b[0;1;37mA\x1b[0;1;37mB\r\n");
}

// F5 comes back from GetKey as Enter, which InputLine takes as the end of the line.
TEST_F(InputTest, F5DuringInputLineEndsTheLineWithWhatWasTyped) {
  OpenLine();
  keyboard.PushChar('n');
  keyboard.PushChar('o');
  keyboard.PushScan(63);
  keyboard.PushChar('z');
  std::string field = "            ";
  InputLine(field);
  EXPECT_EQ(field, "NO");
  EXPECT_EQ(interpreter.shells, 1);
  EXPECT_EQ(keyboard.keys.size(), 1u);   // the z is for the next prompt
}

TEST_F(InputTest, InputLineSleepsBetweenPollsAndEchoesAKeyWhenItArrives) {
  OpenLine();
  std::string echoed_at_once;
  At(10000, [&] { CallerTypes("q"); });
  At(10050, [&] { echoed_at_once = serial.sent; });
  At(20000, [&] { CallerTypes("\r"); });
  std::string field = " ";
  InputLine(field);
  EXPECT_EQ(field, "Q");
  EXPECT_EQ(echoed_at_once, "Q");
  // It slept between polls: on a port whose carrier must be asked, one
  // wake-up a second at most, none for the clock in between, and one for
  // the quiet spell after the echo before the sysop's screen is drawn.
  EXPECT_GE(idle.waits, 2);
  EXPECT_LE(idle.waits, 22);
}

// The caller's echo goes out before the sysop's terminal hears of the key,
// on a real port and on a line that gathers sends (a pty, a socket) alike.
TEST_F(InputTest, InputLineEchoesAKeyBeforeTheSysopsScreenIsTold) {
  for (bool gathers : {false, true}) {
    SCOPED_TRACE(gathers ? "gathered sends" : "each send as it comes");
    OpenLine();
    serial.gathers = gathers;
    std::vector<std::string> sent_at_change;
    display.on_change = [&] { sent_at_change.push_back(serial.sent); };
    CallerTypes("q\r");
    std::string field = " ";
    InputLine(field);
    ASSERT_EQ(field, "Q");
    ASSERT_FALSE(sent_at_change.empty());
    EXPECT_EQ(sent_at_change.front(), "Q");
    display.on_change = nullptr;
    ComClose();
  }
}

// --- The idle wait: deadlines, not a tick ------------------------------

// A line whose hang-up wakes the wait (a pty, a socket): between keys the
// door sleeps until a rule of the wait is due.
TEST_F(InputTest, AnIdleDoorMakesAtMostAFewWakeUpsInFiveSeconds) {
  OpenLine();
  serial.carrier_loss_wakes = true;
  At(5000, [&] { CallerTypes("\r"); });
  std::string field = " ";
  InputLine(field);
  EXPECT_EQ(clock.ElapsedMs(), 5000);
  EXPECT_LE(idle.waits, 2);
}

// Four silent minutes with the status clock on: the door wakes only at the
// whole seconds where the minutes left turn or the clock is drawn, and the
// silence limit still ends it at its second.
TEST_F(InputTest, OverFourSilentMinutesTheDoorWakesOnlyAtTheSecondsThatCount) {
  OpenLine();
  serial.carrier_loss_wakes = true;
  KitState.StatusClockOn = 1;
  GetKey();  // the status clock starts counting
  std::string field = " ";
  EXPECT_EQ(ExpectEnd([&] { InputLine(field); }), 0);
  ASSERT_FALSE(idle.woke_at.empty());
  EXPECT_LE(idle.waits, 12);  // 4 minute turns, 4 clock drawings, the end
  for (int64_t at : idle.woke_at) EXPECT_EQ(at % 1000, 0) << at;
  EXPECT_EQ(idle.woke_at.back(), 241000);
  EXPECT_NE(serial.sent.find(kNoResponse), std::string::npos);
}

// The minutes left turn at half minutes (6 - 30/60 rounds to the even 6,
// 6 - 31/60 to 5): the warning comes at the 31st second, not a tick later.
TEST_F(InputTest, TheFiveMinuteWarningComesAtTheSecondTheMinutesTurn) {
  OpenLine();
  serial.carrier_loss_wakes = true;
  GiveMinutes(6);
  std::string before, after;
  At(30999, [&] { before = serial.sent; });
  At(31001, [&] { after = serial.sent; });
  At(40000, [&] { CallerTypes("\r"); });
  std::string field = " ";
  InputLine(field);
  EXPECT_EQ(before.find(kWarn), std::string::npos);
  EXPECT_NE(after.find(kWarn), std::string::npos);
  EXPECT_LE(idle.waits, 6);
}

// --- The caller's NULs ----------------------------------------------------

TEST_F(InputTest, NulsAreSkippedInOneCallAndTheSysopsKeyIsServed) {
  OpenLine();
  CallerTypes(std::string(1000, '\0'));
  keyboard.PushScan(72);  // Up: five minutes more
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(DoorState.TimeAdjust, 5);
  EXPECT_EQ(ComRxEmpty(), 1);
  CallerTypes(std::string(3, '\0') + "a");
  EXPECT_EQ(GetKey(), 'A');
  EXPECT_EQ(idle.waits, 0);
}

// Ten NULs every 10 ms, as a line that pads with them: the sysop's key is
// still served at once, not after the NULs have been taken one wait each.
TEST_F(InputTest, TheSysopsKeyIsServedWhileTheCallerSendsNuls) {
  OpenLine();
  serial.carrier_loss_wakes = true;
  for (int64_t t = 10; t <= 5000; t += 10) At(t, [&] { CallerTypes(std::string(10, '\0')); });
  At(1000, [&] { keyboard.PushChar('\r'); });
  std::string field = " ";
  InputLine(field);
  EXPECT_LE(clock.ElapsedMs(), 1010);
}

TEST_F(InputTest, EveryKeyRestartsTheSilenceCount) {
  OpenLine();
  for (int i = 1; i <= 4; ++i) At(i * 200000, [&] { CallerTypes("a"); });
  At(5 * 200000, [&] { CallerTypes("\r"); });
  std::string field = "    ";
  InputLine(field);   // 1000 s in all, never 240 without a key
  EXPECT_EQ(field, "AAAA");
}

TEST_F(InputTest, NoKeyForMoreThanFourMinutesEndsTheDoorFromInputLine) {
  OpenLine();
  DoorState.AnsiMode = 1;
  std::string field = " ";
  EXPECT_EQ(ExpectEnd([&] { InputLine(field); }), 0);
  EXPECT_NE(serial.sent.find("\x1b[0;1;31m" + std::string(kNoResponse) + "\r\n\x07\x1b[0;1;33m"),
            std::string::npos);
  // Found at 241 s of silence, then the 2 s pause and LeaveDoor's 1 s.
  EXPECT_GE(clock.ElapsedMs(), 241000);
  // 241 + 2 + 1 = 244 seconds are expected, which leaves 1.1 seconds of slack.
  EXPECT_LE(clock.ElapsedMs(), 241000 + 4100);
}

// --- TrimField ------------------------------------------------------------

TEST(TrimFieldTest, RemovesTrailingSpacesAndOneFinalNul) {
  struct Case {
    std::string in, out;
  };
  // The single NUL goes before the blanks do, so a blank in front of it is trimmed as well. A
  // second NUL stays, and so does a tab. The explicit lengths are needed because a string built
  // from a plain literal would stop at its first NUL.
  const std::vector<Case> cases = {
      {"ABC  ", "ABC"},
      {"", ""},
      {"    ", ""},
      {" A B ", " A B"},
      {std::string("AB\0", 3), "AB"},
      {std::string("AB \0", 4), "AB"},
      {std::string("A\0\0", 3), std::string("A\0", 2)},
      {std::string("\0", 1), ""},
      {"A\t", "A\t"},
      {"A\t ", "A\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimField(c.in), c.out) << "input of " << c.in.size();
}

// --- CheckInactivity ------------------------------------------------------

TEST_F(InputTest, SilenceEndsTheDoorOnlyAfterMoreThan240Seconds) {
  struct Case {
    int seconds;
    bool ends;
  };
  for (const Case& c : {Case{0, false}, Case{239, false}, Case{240, false}, Case{241, true},
                        Case{600, true}}) {
    SCOPED_TRACE(c.seconds);
    // A pass that ended the door has closed the line, so each case opens it afresh. Moving
    // LastKeySeconds back stands for the silence without running the clock.
    serial.open = false;
    ComState = ComStateRecord();
    OpenLine();
    KitState.LastKeySeconds = ElapsedSeconds() - c.seconds;
    if (c.ends) {
      EXPECT_EQ(ExpectEnd([] { CheckInactivity(); }), 0);
      EXPECT_EQ(serial.sent.find(std::string(kNoResponse) + "\r\n\x07"), 0u);
    } else {
      CheckInactivity();
      EXPECT_EQ(serial.sent, "");
      // A check that lets the caller stay still brings NowSeconds up to date.
      EXPECT_EQ(DoorState.NowSeconds, ElapsedSeconds());
    }
  }
}

TEST_F(InputTest, CheckInactivityAlsoRunsTheTimeLimit) {
  OpenLine();
  GiveMinutes(4);
  CheckInactivity();
  EXPECT_EQ(serial.sent, kWarn);
  EXPECT_EQ(DoorState.MinutesNow, 4);
}

// --- CheckTimeLeft ----------------------------------------------------------

TEST_F(InputTest, FourMinutesLeftWarnsARemoteCallerOnce) {
  OpenLine();
  GiveMinutes(4);
  // The first check finds fewer than six minutes and sets TimeWarning to 2 while sending the
  // warning. That 2 keeps the second check quiet.
  CheckTimeLeft();
  EXPECT_EQ(serial.sent, kWarn);
  EXPECT_EQ(KitState.TimeWarning, 2);
  CheckTimeLeft();
  EXPECT_EQ(serial.sent, kWarn);
}

TEST_F(InputTest, TheWarningComesWhenTheMinutesFallToFiveAndNeverAgain) {
  OpenLine();
  GiveMinutes(10);
  CheckTimeLeft();
  // 1 records a check with more than five minutes left; sending the warning raises it to 2.
  EXPECT_EQ(KitState.TimeWarning, 1);
  EXPECT_EQ(serial.sent, "");
  clock.AdvanceSeconds(4 * 60 + 29);   // 5.52 minutes left rounds to 6
  CheckTimeLeft();
  EXPECT_EQ(serial.sent, "");
  clock.AdvanceSeconds(2);             // 5.48 rounds to 5
  CheckTimeLeft();
  EXPECT_EQ(serial.sent, kWarn);
  DoorState.TimeAdjust = 10;           // the sysop adds time ...
  CheckTimeLeft();
  // In all 269 + 2 + 660 = 931 seconds, or 15.52 minutes, have passed. With the ten added, 20 -
  // 15.52 = 4.48 rounds to 4, and the 2 in TimeWarning holds back a second warning.
  clock.AdvanceSeconds(11 * 60);       // ... and it runs down again
  CheckTimeLeft();
  EXPECT_EQ(DoorState.MinutesNow, 4);
  EXPECT_EQ(serial.sent, kWarn);
}

TEST_F(InputTest, LocalModeNeverWarnsButStillEndsAtNone) {
  GiveMinutes(4);
  CheckTimeLeft();
  EXPECT_EQ(KitState.TimeWarning, 0);
  EXPECT_EQ(ScreenText().find("Less Than 5 Minutes"), std::string::npos);
  // 209 seconds leave 4 - 3.48 = 0.52, which rounds to 1. Two more leave 0.48, which rounds to 0
  // and ends the door.
  clock.AdvanceSeconds(3 * 60 + 29);
  CheckTimeLeft();
  EXPECT_EQ(DoorState.MinutesNow, 1);
  clock.AdvanceSeconds(2);
  EXPECT_EQ(ExpectEnd([] { CheckTimeLeft(); }), 0);
  EXPECT_EQ(DoorState.MinutesNow, 0);
  EXPECT_NE(ScreenText().find("Your Time Has Expired!"), std::string::npos);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(InputTest, NoTimeCheckWhileTheChatRuns) {
  OpenLine();
  GiveMinutes(1);
  // This check fixes MinutesNow at 1 and sends the warning before the chat starts, so a later
  // change would show that a check ran during it.
  CheckTimeLeft();
  KitState.ChatActive = 1;
  clock.AdvanceSeconds(600);
  CheckTimeLeft();
  EXPECT_EQ(DoorState.MinutesNow, 1);
  EXPECT_EQ(KitState.TimeWarning, 2);
  KitState.ChatActive = 0;
  // The chat only puts the limit off: its ten minutes still count, and the first check after it
  // ends the door.
  EXPECT_EQ(ExpectEnd([] { CheckTimeLeft(); }), 0);
}

TEST_F(InputTest, TheTimeLimitEndsWithTheExpiredMessageInRed) {
  OpenLine();
  DoorState.AnsiMode = 1;
  GiveMinutes(0);
  EXPECT_EQ(ExpectEnd([] { CheckTimeLeft(); }), 0);
  EXPECT_EQ(serial.sent.find("\x1b[0;1;31m" + std::string(kExpired) + "\x1b[0;1;33m"), 0u);
}

// --- RefreshStatusClock ---------------------------------------------------

class StatusClockTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    // The dashes tell cells that were never drawn from those the clock wrote.
    for (int c = 0; c < 80; ++c) Screen.cell[23][c] = Cell{'-', 0x70};
    KitState.StatusClockOn = 1;
    // The cursor is packed as row * 256 + column, here row 5 and column 9.
    SetCursor(5 * 256 + 9);
  }
  // Columns 74 to 78, just wide enough for hours and minutes.
  std::string ClockCells() { return ScreenRowText(23).substr(74, 5); }
};

TEST_F(StatusClockTest, TheFirstCallOnlyStartsTheClock) {
  // The hour before the first call must not count. The minute runs from that call at 11:00:00, so
  // 59 seconds draw nothing and the sixtieth does.
  clock.AdvanceSeconds(3600);
  RefreshStatusClock();
  EXPECT_EQ(ClockCells(), "-----");
  clock.AdvanceSeconds(59);
  RefreshStatusClock();
  EXPECT_EQ(ClockCells(), "-----");
  clock.AdvanceSeconds(1);
  RefreshStatusClock();
  EXPECT_EQ(ClockCells(), "11:01");
  EXPECT_EQ(KitState.ClockText, "11:01");
}

// The time since the last drawing decides, not the turn of the minute, so the clock shown can lag
// by up to a minute. Drawn at 10:01:30, it still reads 10:01 at 10:02:15.
TEST_F(StatusClockTest, RedrawnAtMostOnceAMinuteFromTheLastDrawing) {
  RefreshStatusClock();          // 10:00:00, starts
  clock.AdvanceSeconds(90);
  RefreshStatusClock();          // 10:01:30, drawn
  EXPECT_EQ(ClockCells(), "10:01");
  clock.AdvanceSeconds(45);
  RefreshStatusClock();          // 10:02:15: the minute turned, 45 s since
  EXPECT_EQ(ClockCells(), "10:01");
  clock.AdvanceSeconds(15);
  RefreshStatusClock();          // 10:02:30
  EXPECT_EQ(ClockCells(), "10:02");
}

TEST_F(StatusClockTest, WritesInTheStatusColoursAndPutsTheCursorBack) {
  RefreshStatusClock();
  clock.AdvanceSeconds(60);
  RefreshStatusClock();
  EXPECT_EQ(ScreenRowText(23).substr(70, 10), "----10:01-");
  for (int c = 74; c < 79; ++c) EXPECT_EQ(Screen.cell[23][c].attr, 0x70);
  EXPECT_EQ(GetCursor(), 5 * 256 + 9);
}

TEST_F(StatusClockTest, NothingIsDrawnWhileTheStatusRowsShowSomethingElse) {
  KitState.StatusClockOn = 0;
  RefreshStatusClock();
  clock.AdvanceSeconds(600);
  RefreshStatusClock();
  EXPECT_EQ(ClockCells(), "-----");
  // The calls made while the clock was off started its count but did not restart it, so 600
  // seconds are due and the next call draws at once.
  KitState.StatusClockOn = 1;
  RefreshStatusClock();
  EXPECT_EQ(ClockCells(), "10:10");
}

TEST_F(StatusClockTest, GetKeyKeepsTheClockCurrent) {
  // The first poll only starts the minute; the second, 61 seconds later, draws it.
  GetKey();
  clock.AdvanceSeconds(61);
  GetKey();
  EXPECT_EQ(ClockCells(), "10:01");
}

}  // namespace

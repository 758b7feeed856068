// DOCHAT and WRAPWORD: the chat's line wrapping, its two sides and its end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/dochat.h"
#include "door/wrapword.h"
#include "tests/door/page_chat_fixture.h"

namespace {

const std::string kGreeting = "\r\n\r\nHi, This is SYSOP JONES\r\n\r\n\x07";

std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Erase(int n) { return Times(n, "\b \b"); }

class ChatTest : public PageChatTest {
 protected:
  // A chat in progress, as SysopChat sets it up, with nothing typed yet.
  void ChatUnderWay() {
    OpenLine();
    BlankWordBuffer();
    KitState.ChatActive = 1;
    KitState.WrapColumn = 76;
    KitState.ChatColumn = 0;
    KitState.WordPos = 0;
  }
  void Type(const std::string& keys) {
    for (unsigned char k : keys) {
      int16_t c = k;
      ChatChar(c);
    }
  }
  // Ends a chat that a broken loop would otherwise never leave.
  void Backstop() {
    At(3600000, [this] { keyboard.PushChar(27); });
  }
};

struct WrapCase {
  const char* name;
  std::string typed;
  std::string shown;   // what the caller is sent
  int16_t chat_column;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrapTest, ShowsWhatTheSideTyped) {
  const WrapCase& c = GetParam();
  ChatUnderWay();
  Type(c.typed);
  EXPECT_EQ(serial.sent, c.shown);
  EXPECT_EQ(KitState.ChatColumn, c.chat_column);
}

const std::string k71(71, 'x'), k76(76, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatWrapTest,
    ::testing::Values(
        WrapCase{"SeventySixFit", k76, k76, 76},
        // No space on the line: the new character goes down alone, and the
        // erasure for it takes the line's last character.
        WrapCase{"SeventySeventhWraps", k76 + "y", k76 + Erase(1) + "\r\ny", 2},
        WrapCase{"PartialWordMoves", k71 + " abcd" + "e",
                 k71 + " abcd" + Erase(5) + "\r\nabcde", 6},
        // After a wrap the count runs one ahead: the line holds 75.
        WrapCase{"NextLineTakesSeventyFive", k71 + " abcde" + std::string(70, 'z') + "q",
                 k71 + " abcd" + Erase(5) + "\r\nabcde" + std::string(70, 'z') + Erase(1) +
                     "\r\nq",
                 2},
        WrapCase{"NextLineSeventyFourDoNotWrap", k71 + " abcde" + std::string(69, 'z') + "q",
                 k71 + " abcd" + Erase(5) + "\r\nabcde" + std::string(69, 'z') + "q", 76},
        WrapCase{"SpaceAtTheLimitEndsTheLine", k76 + " ", k76 + "\r\n", 0},
        WrapCase{"SpaceBelowTheLimitIsShown", std::string(75, 'x') + " ",
                 std::string(75, 'x') + " ", 76},
        WrapCase{"BackspaceAtColumnZero", "\b", "", 0},
        WrapCase{"DeleteAtColumnZero", "\x7f", "", 0},
        WrapCase{"DeleteIsABackspace", "ab\x7f", "ab" + Erase(1), 1},
        WrapCase{"BackspaceTakesBackTheWord", std::string(70, 'x') + " abc\bdefg",
                 std::string(70, 'x') + " abc" + Erase(1) + "def" + Erase(6) + "\r\nabdefg", 7},
        WrapCase{"EnterEndsTheLine", "ab\r", "ab\r\n", 0},
        // The earlier line's word must not come back with a later wrap.
        WrapCase{"LineEndForgetsTheWord", "hello world\r" + k76 + "y",
                 "hello world\r\n" + k76 + Erase(1) + "\r\ny", 2}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST_F(ChatTest, WrappedWordIsOnTheNextRowOfTheLocalScreen) {
  ChatUnderWay();
  Type(k71 + " abcde");
  EXPECT_EQ(Row(0), k71 + std::string(9, ' '));
  EXPECT_EQ(RowStart(1, 6), "abcde ");
  EXPECT_EQ(Screen.row, 1);
  EXPECT_EQ(Screen.col, 5);
  EXPECT_EQ(KitState.WordPos, 0);
  EXPECT_EQ(DoorState.LineCount, 1);
}

TEST_F(ChatTest, SpaceAtTheLimitIsHandedBackAsEnter) {
  ChatUnderWay();
  Type(k76);
  int16_t c = ' ';
  ChatChar(c);
  EXPECT_EQ(c, 13);
  EXPECT_EQ(KitState.WordPos, 0);
}

TEST_F(ChatTest, LocalChatShowsTheSysopsTypingAndPutsEverythingBack) {
  DoorState.MoreEnabled = 1;
  keyboard.PushText("Hello there");
  keyboard.PushChar(27);
  SysopChat();
  EXPECT_GE(FindRow("Hi, This is SYSOP JONES"), 0);
  EXPECT_GE(FindRow("Hello there"), 0);
  EXPECT_EQ(KitState.ChatActive, 0);
  EXPECT_EQ(DoorState.MoreEnabled, 1);
  EXPECT_TRUE(KitState.WordBuffer.empty());
  EXPECT_TRUE(keyboard.keys.empty());
  EXPECT_EQ(serial.sent_count, 0u);
}

class ChatEndKeyTest : public ChatTest, public ::testing::WithParamInterface<char> {};

TEST_P(ChatEndKeyTest, SysopsKeyEndsTheChatWithKeysStillQueued) {
  OpenLine();
  keyboard.PushText("ab");
  keyboard.PushChar(static_cast<uint8_t>(GetParam()));
  keyboard.PushText("cd");
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + "ab");
  ASSERT_EQ(keyboard.keys.size(), 2u);
  EXPECT_EQ(keyboard.keys[0], 'c');
  EXPECT_EQ(keyboard.keys[1], 'd');
}

TEST_P(ChatEndKeyTest, CallersKeyAsTheLastByteEndsTheChat) {
  OpenLine();
  At(1000, [this] { serial.Receive(std::string("hi") + GetParam()); });
  Backstop();
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + "hi");
  EXPECT_LT(clock.ElapsedMs(), 3600000);
}

INSTANTIATE_TEST_SUITE_P(EscAndCtrlX, ChatEndKeyTest, ::testing::Values('\x1b', '\x18'),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return info.param == 27 ? std::string("Esc") : std::string("CtrlX");
                         });

TEST_F(ChatTest, ControlBytesOtherThanTheEndingKeysAreIgnored) {
  OpenLine();
  At(1000, [this] { serial.Receive("a\x01\x07\tb\x1b"); });
  Backstop();
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + "ab");
}

TEST_F(ChatTest, CallersEscFollowedByMoreBytesDoesNotEndTheChat) {
  OpenLine();
  At(1000, [this] { serial.Receive("\x1b[Ax"); });   // a cursor key, then a letter
  At(2000, [this] { serial.Receive("y\x1b"); });
  Backstop();
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + "[Axy");
  EXPECT_GE(FindRow("[Axy"), 0);
  EXPECT_LT(clock.ElapsedMs(), 3600000);
}

TEST_F(ChatTest, InLocalModeTheLineIsNotRead) {
  OpenLine();
  DoorState.LocalMode = 1;
  serial.Receive("zz");
  At(1000, [this] {
    keyboard.PushChar('a');
    keyboard.PushChar(27);
  });
  Backstop();
  SysopChat();
  EXPECT_EQ(ComRxEmpty(), 0);   // the caller's bytes are still waiting
  EXPECT_EQ(FindRow("zz"), -1);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(ChatTest, AnsiCallerSeesEachSideInItsColour) {
  OpenLine();
  DoorState.AnsiMode = 1;
  At(1000, [this] { keyboard.PushChar('a'); });
  At(2000, [this] { serial.Receive("b"); });
  At(3000, [this] { keyboard.PushChar(27); });
  Backstop();
  SysopChat();
  EXPECT_EQ(serial.sent, "\x1b[0;1;36m" + kGreeting + "\x1b[0;1;32ma\x1b[0;1;37mb" +
                             "\x1b[0;1;32m\x1b[0;1;33m");
}

TEST_F(ChatTest, PlainCallerGetsNoColourCodes) {
  OpenLine();
  At(1000, [this] { keyboard.PushChar('a'); });
  At(2000, [this] { serial.Receive("b"); });
  At(3000, [this] { keyboard.PushChar(27); });
  Backstop();
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + "ab");
  EXPECT_EQ(serial.sent.find('\x1b'), std::string::npos);
}

TEST_F(ChatTest, ChatMinutesAreCreditedAndTheSilenceCountsFromItsEnd) {
  OpenLine();
  At(180000, [this] { keyboard.PushChar(27); });
  SysopChat();
  EXPECT_EQ(DoorState.TimeAdjust, 3);
  EXPECT_EQ(DoorState.MinutesNow, 60);   // three minutes on the clock, none charged
  EXPECT_EQ(KitState.LastKeySeconds, ElapsedSeconds());
  EXPECT_GT(idle.waits, 0);              // it slept while nobody typed
}

// F5 in a chat: the shell's minutes lie within the chat's, and each one is
// credited once, the chat's minutes before the shell too.
TEST_F(ChatTest, AShellDuringTheChatCreditsEachMinuteOnce) {
  OpenLine();
  interpreter.on_shell = [this] { clock.AdvanceSeconds(2 * 60); };
  At(60000, [this] { keyboard.PushScan(63); });    // F5 after a minute
  At(300000, [this] { keyboard.PushChar(27); });   // ends at 5 minutes
  SysopChat();
  EXPECT_EQ(interpreter.shells, 1);
  EXPECT_EQ(DoorState.TimeAdjust, 5);
  EXPECT_EQ(DoorState.MinutesNow, 60);
}

TEST_F(ChatTest, NoMorePromptDuringTheChat) {
  OpenLine();
  DoorState.MoreEnabled = 1;
  keyboard.PushText(std::string(30, '\r'));
  keyboard.PushChar(27);
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + Times(30, "\r\n"));
  EXPECT_EQ(DoorState.MoreEnabled, 1);
}

// A line end in a chat only counts the line: with a page length of 0, or
// non-stop after "C" at a MORE prompt, the pager's non-stop step would take
// the next typed character and drop it.
struct LineEndCase {
  const char* name;
  int16_t page_length;
  int16_t non_stop;
  bool caller;   // the caller types, else the sysop
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class ChatLineEndTest : public ChatTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(ChatLineEndTest, NoCharacterAfterALineEndIsLost) {
  const LineEndCase& c = GetParam();
  OpenLine();
  DoorState.PageLength = c.page_length;
  KitState.MoreNonStop = c.non_stop;
  if (c.caller) {
    At(1000, [this] { serial.Receive("ab\rcd\ref\x1b"); });
  } else {
    keyboard.PushText("ab\rcd\ref");
    keyboard.PushChar(27);
  }
  Backstop();
  SysopChat();
  EXPECT_EQ(serial.sent, kGreeting + "ab\r\ncd\r\nef");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatLineEndTest,
    ::testing::Values(LineEndCase{"CallerPageLengthZero", 0, 0, true},
                      LineEndCase{"SysopPageLengthZero", 0, 0, false},
                      LineEndCase{"CallerNonStop", 2, 1, true},
                      LineEndCase{"SysopNonStop", 2, 1, false},
                      LineEndCase{"CallerPageOfOneLine", 1, 0, true}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

}  // namespace

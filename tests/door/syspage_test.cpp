// SYSPAGE: the dots, bells and beeps of a page, and the ways it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/node_report.h"
#include "door/syspage.h"
#include "tests/door/page_chat_fixture.h"

namespace {

// Plays whole pages through PageSysop on a fake clock and compares what the caller was sent, in
// serial.sent, with what the local screen shows. The caller's text begins with kPageStart; a full
// pass then adds a dot with a bell for the caller and a bare dot for the sysop. Input is queued
// before the call, or pushed during it through At or a speaker callback, because PageSysop returns
// only when the page is over. WatchingSpeaker notes the dots at every tone, which pins down the
// order inside a pass.
const std::string kPageStart =
    "\r\n"
    "\r\n\r\nPage Ends In 30 Seconds.  [CTRL K] To Abort\r\n"
    "Paging Sysop .";

class PageTest : public PageChatTest {
 protected:
  // The sysop's dots: those after "Paging Sysop ." on the local screen.
  int LocalDots() {
    // The result is -1 when the page's line is not on the screen, which keeps that apart from a
    // page without dots.
    int row = FindRow("Paging Sysop .");
    if (row < 0) return -1;
    // 14 is the length of "Paging Sysop .", so the dot that belongs to the heading is not counted.
    std::string text = Row(row).substr(Row(row).find("Paging Sysop .") + 14);
    // The index of the first other character equals the number of dots. Thirty dots end at column
    // 44, well short of the row's end, so there is a blank to find.
    return static_cast<int>(text.find_first_not_of('.'));
  }
  // The heading's own dot has no bell right after it, so counting the pair leaves it out.
  int CallerDots() { return static_cast<int>(Count(serial.sent, ".\x07")); }
};

// A speaker that notes, for every tone, how many dots each side had seen.
class WatchingSpeaker final : public Speaker {
 public:
  struct Heard {
    int hz, ticks, caller_dots, local_dots;
  };
  WatchingSpeaker(FakeClock* clock, std::function<Heard()> watch)
      : clock_(clock), watch_(std::move(watch)) {}
  // The dots are read before the clock moves, so they belong to the start of the tone. The tone is
  // stored before on_tone runs, which makes the number passed on count from 1. Advancing 55 ms a
  // tick lets a burst use up time on the door's clock.
  void Tone(int hz, int ticks) override {
    Heard h = watch_();
    h.hz = hz;
    h.ticks = ticks;
    heard.push_back(h);
    if (on_tone) on_tone(heard.size());
    clock_->AdvanceMs(55 * ticks);
  }
  std::vector<Heard> heard;
  std::function<void(size_t)> on_tone;

 private:
  FakeClock* clock_;
  std::function<Heard()> watch_;
};

TEST_F(PageTest, UnansweredPageShowsThirtyDotsOnEachSide) {
  OpenLine();
  PageSysop();
  std::string dots;
  for (int i = 0; i < 30; ++i) dots += ".\x07";
  EXPECT_EQ(serial.sent,
            kPageStart + dots + "\r\n\r\nSYSOP JONES is not in at the moment.\r\n\r\n");
  EXPECT_EQ(LocalDots(), 30);
  EXPECT_TRUE(speaker.tones.empty());
  // Thirty one-second waits on the door's clock.
  EXPECT_GE(clock.ElapsedMs(), 29000);
  EXPECT_LE(clock.ElapsedMs(), 31000);
  EXPECT_EQ(DoorState.LocalMode, 0);
}

TEST_F(PageTest, PageBellBeepsOnEvenPassesAfterTheCallersDot) {
  OpenLine();
  DoorState.PageBell = 1;
  WatchingSpeaker watching(&clock, [this] {
    return WatchingSpeaker::Heard{0, 0, CallerDots(), LocalDots()};
  });
  // Sys holds only the address, so the speaker has to live until PageSysop has returned.
  Sys.speaker = &watching;
  PageSysop();

  // Fifteen even passes out of thirty, with 30 tones in each burst.
  ASSERT_EQ(watching.heard.size(), 15u * 30u);
  for (size_t i = 0; i < watching.heard.size(); ++i) {
    SCOPED_TRACE(i);
    // Tones 0 to 29 belong to pass 2, tones 30 to 59 to pass 4, and the last one, 449, to pass 30.
    const int pass = 2 * static_cast<int>(i / 30 + 1);
    const auto& h = watching.heard[i];
    EXPECT_EQ(h.hz, i % 2 == 0 ? 523 : 659);
    EXPECT_EQ(h.ticks, 1);
    EXPECT_EQ(h.caller_dots, pass);       // this pass's dot went out before
    EXPECT_EQ(h.local_dots, pass - 1);    // the sysop's comes after
  }
  EXPECT_EQ(CallerDots(), 30);
  EXPECT_EQ(LocalDots(), 30);
}

TEST_F(PageTest, CallersCtrlKEndsThePageAtOnce) {
  OpenLine();
  DoorState.ExpertMode = 0;   // no pause prompt even so
  // The key is waiting before the page starts, so the page ends in its first pass, before either
  // side gets a dot.
  serial.Receive("\x0b");
  PageSysop();
  EXPECT_EQ(serial.sent, kPageStart + "\r\n\r\n");
  EXPECT_EQ(LocalDots(), 0);
  EXPECT_EQ(FindRow("is not in"), -1);
  EXPECT_EQ(FindRow("Press"), 1);   // only the sysop's notice
}

TEST_F(PageTest, SysopsCtrlKDuringABurstEndsThePageAtTheNextPass) {
  OpenLine();
  DoorState.PageBell = 1;
  DoorState.ExpertMode = 0;
  // The dot counts do not matter here, so the watcher returns zeros; the speaker serves to push a
  // key in the middle of a burst.
  WatchingSpeaker watching(&clock, [] { return WatchingSpeaker::Heard{}; });
  watching.on_tone = [this](size_t n) {
    // 11 is Ctrl-K. It arrives with the first tone of pass 2, yet the other 29 tones and the
    // sysop's second dot still follow; pass 3 ends the page before a third dot.
    if (n == 1) keyboard.PushChar(11);
  };
  Sys.speaker = &watching;
  PageSysop();
  EXPECT_EQ(watching.heard.size(), 30u);   // the burst of pass 2 plays out
  EXPECT_EQ(serial.sent, kPageStart + ".\x07.\x07\r\n\r\n");
  EXPECT_EQ(LocalDots(), 2);
  EXPECT_TRUE(keyboard.keys.empty());
}

// Ctrl-F10, and F10 (which the Linux console cannot tell from Ctrl-F10),
// answer the page with a chat.
struct AnswerKey {
  const char* name;
  uint8_t scan;
};
void PrintTo(const AnswerKey& key, std::ostream* out) { *out << key.name; }

// Runs each of its tests once with either answer key.
class PageAnswerTest : public PageTest, public ::testing::WithParamInterface<AnswerKey> {};

TEST_P(PageAnswerTest, InPassOneItOpensTheChatBeforeAnyDot) {
  OpenLine();
  // Both keys are queued in this order: the page takes the first and opens the chat, which finds
  // the Escape and closes.
  keyboard.PushScan(GetParam().scan);
  keyboard.PushChar(27);    // the sysop ends the chat at once
  PageSysop();
  EXPECT_EQ(serial.sent.find(".\x07"), std::string::npos);
  const size_t hi = serial.sent.find("Hi, This is SYSOP JONES");
  ASSERT_NE(hi, std::string::npos);
  EXPECT_EQ(serial.sent.substr(0, hi), kPageStart + "\r\n\r\n\r\n");
  // The comparison covers all the rest of the output, so a "not in" message after the chat would
  // fail it.
  EXPECT_EQ(serial.sent.substr(hi), "Hi, This is SYSOP JONES\r\n\r\n\x07\r\n\r\n");
  EXPECT_EQ(LocalDots(), 0);
  EXPECT_EQ(KitState.ChatActive, 0);
  EXPECT_EQ(DoorState.LocalMode, 0);
}

TEST_P(PageAnswerTest, LaterItEndsThePageWithTheChat) {
  OpenLine();
  // By then some passes are over, so the answer comes in the middle of the page and not in pass 1.
  At(3500, [this] {
    keyboard.PushScan(GetParam().scan);
    keyboard.PushChar(27);
  });
  PageSysop();
  EXPECT_NE(serial.sent.find("Hi, This is SYSOP JONES"), std::string::npos);
  EXPECT_EQ(serial.sent.find("is not in"), std::string::npos);
  EXPECT_LT(CallerDots(), 30);
}

INSTANTIATE_TEST_SUITE_P(Keys, PageAnswerTest,
                         ::testing::Values(AnswerKey{"CtrlF10", 103}, AnswerKey{"F10", 68}),
                         [](const ::testing::TestParamInfo<AnswerKey>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PageTest, MonitorHearsThePageTheChatAndTheMenuAgain) {
  OpenLine();
  ReportActivity("main menu");
  monitor.reports.clear();
  keyboard.PushScan(103);   // Ctrl-F10
  keyboard.PushChar(27);
  PageSysop();
  std::vector<std::string> seen;
  // Reports of the minutes left come between; the activity is what counts.
  for (const NodeReport& r : monitor.reports)
    if (seen.empty() || seen.back() != r.activity) seen.push_back(r.activity);
  EXPECT_EQ(seen, (std::vector<std::string>{"page", "chat", "page", "main menu"}));
}

TEST_F(PageTest, LocalModeSendsNothingAndShowsEverythingOnce) {
  OpenLine();
  DoorState.LocalMode = 1;   // a port open, but the door runs locally
  PageSysop();
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(RowsWith("SYSOP JONES, Press [Ctrl F10] To Answer Page"), 1);
  EXPECT_EQ(RowsWith("Page Ends In 30 Seconds.  [CTRL K] To Abort"), 1);
  EXPECT_EQ(LocalDots(), 30);
  EXPECT_EQ(RowsWith("SYSOP JONES is not in at the moment."), 1);
  // The page leaves LocalMode as it found it: 1 here, 0 in the tests with a caller on line.
  EXPECT_EQ(DoorState.LocalMode, 1);
}

TEST_F(PageTest, NoticeForTheSysopNeverReachesTheCaller) {
  OpenLine();
  // With ANSI on, colour codes sent along with the sysop's notice would also show up in the exact
  // comparison.
  DoorState.AnsiMode = 1;
  serial.Receive("\x0b");
  PageSysop();
  EXPECT_EQ(serial.sent,
            "\r\n\x1b[0;1;32m\r\n\r\nPage Ends In 30 Seconds.  [CTRL K] To Abort\r\n"
            "\x1b[0;1;33mPaging Sysop .\r\n\r\n");
  EXPECT_EQ(FindRow("SYSOP JONES, Press [Ctrl F10] To Answer Page"), 1);
  EXPECT_EQ(DoorState.LocalMode, 0);
}

TEST_F(PageTest, NoviceGetsThePausePromptAfterTheMessage) {
  OpenLine();
  DoorState.ExpertMode = 0;
  // Far later than the 30 seconds of the page, so the key can only answer the pause prompt and not
  // be read by the page.
  At(100000, [this] { keyboard.PushChar(' '); });
  PageSysop();
  EXPECT_NE(SentAfter("is not in at the moment.\r\n\r\n").find("Press [Any Key] To Continue "),
            std::string::npos);
  EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(PageTest, OnceThePageHasRunOutF10AtThePauseIsTheChatKeyAgain) {
  OpenLine();
  DoorState.ExpertMode = 0;
  At(100000, [this] {
    keyboard.PushScan(68);  // F10
    keyboard.PushChar(27);  // the chat ends at once, and the pause with it
  });
  ReportActivity("main menu");
  monitor.reports.clear();
  PageSysop();
  const std::string after = SentAfter("is not in at the moment.\r\n\r\n");
  EXPECT_NE(after.find("Hi, This is SYSOP JONES"), std::string::npos) << after;
  EXPECT_TRUE(keyboard.keys.empty());
  // The page was over before the chat: the monitor saw it end first.
  std::vector<std::string> seen;
  for (const NodeReport& r : monitor.reports)
    if (seen.empty() || seen.back() != r.activity) seen.push_back(r.activity);
  EXPECT_EQ(seen, (std::vector<std::string>{"page", "main menu", "chat", "main menu"}));
}

}  // namespace

// Sends gathered into fewer writes on a line that takes bytes as fast as the
// machine goes (a pty, a socket): the caller gets the same bytes in the same
// order, everything before the door waits, and a listing still stops at the
// line end after the caller's Ctrl-K.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dev/console.h"
#include "dev/serial.h"
#include "door/doorkit.h"
#include "door/drive.h"
#include "door/gettime.h"
#include "door/showfile.h"
#include "tests/case_name.h"
#include "tests/door/kit_input_fixture.h"

namespace {

// count lines of 64 bytes, CR LF included, each numbered; 16 to a record,
// so that every piece the display cuts is a whole line.
constexpr size_t kLineBytes = 64;
std::string Listing(int count) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    std::string line = "FILE" + std::to_string(10000 + i) + ".ZIP ";
    line.resize(kLineBytes - 2, 'x');
    all += line + "\r\n";
  }
  return all;
}

class GatheredSendsTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    serial.gathers = true;
    OpenLine();
    DoorState.PageLength = 1000;
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
};

TEST_F(GatheredSendsTest, AListingGoesOutInFewWritesAndByteForByte) {
  DoorState.PageLength = 0;
  const std::string listing = Listing(2000);
  ShowFile(Put("LIST", listing));
  ComFlushOutput();
  const std::string gathered = serial.sent;
  const int gathered_writes = serial.writes;

  serial.gathers = false;
  serial.sent.clear();
  serial.writes = 0;
  ShowFile(Put("LIST", listing));
  EXPECT_EQ(gathered, serial.sent);
  EXPECT_NE(gathered.find(listing), std::string::npos);
  // One write per line and more without gathering; a handful with it.
  EXPECT_GE(serial.writes, 2000);
  EXPECT_LE(gathered_writes, 20);
}

TEST_F(GatheredSendsTest, AWaitingCtrlKStopsTheListingAtTheFirstLineEnd) {
  CallerTypes("\x0b");
  ShowFile(Put("LIST", Listing(500)));
  ComFlushOutput();
  EXPECT_EQ(serial.sent, "\r\n" + Listing(1) + "\r\n\r\n");
}

TEST_F(GatheredSendsTest, ACtrlKDuringAWriteStopsTheListingAtTheNextLineEnd) {
  const std::string listing = Listing(2000);
  // The caller presses Ctrl-K while the first batch is being written.
  serial.room = 0;
  serial.on_hold = [&] {
    if (serial.room == 0) {
      CallerTypes("\x0b");
      serial.room = SIZE_MAX;
    }
  };
  ShowFile(Put("LIST", listing));
  ComFlushOutput();
  const std::string& sent = serial.sent;
  ASSERT_GE(sent.size(), 6u);
  ASSERT_EQ(sent.compare(sent.size() - 4, 4, "\r\n\r\n"), 0);
  const std::string shown = sent.substr(2, sent.size() - 6);
  // Whole lines of the listing, and far from all of them.
  EXPECT_EQ(listing.compare(0, shown.size(), shown), 0);
  EXPECT_EQ(shown.size() % kLineBytes, 0u);
  EXPECT_LT(shown.size(), listing.size() / 4);
}

TEST_F(GatheredSendsTest, NonStopACtrlKDuringAWriteBringsThePromptAtTheNextLineEnd) {
  DoorState.PageLength = 0;
  const std::string listing = Listing(2000);
  serial.room = 0;
  serial.on_hold = [&] {
    if (serial.room != 0) return;
    CallerTypes("\x0b");
    serial.room = SIZE_MAX;
    At(clock.ElapsedMs() + 50, [this] { CallerTypes("N"); });
  };
  ShowFile(Put("LIST", listing));
  ComFlushOutput();
  const std::string prompt = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
  const size_t at = serial.sent.find(prompt);
  ASSERT_NE(at, std::string::npos);
  const std::string shown = serial.sent.substr(2, at - 2);
  EXPECT_EQ(listing.compare(0, shown.size(), shown), 0);
  EXPECT_EQ(shown.size() % kLineBytes, 0u);
  EXPECT_LT(shown.size(), listing.size() / 4);
  // N: nothing more of the listing after the prompt.
  EXPECT_EQ(serial.sent.find("FILE1", at), std::string::npos);
}

// Each of the door's waits, and what it takes to make it happen.
struct WaitCase {
  const char* label;
  std::function<void()> wait;
};

class WaitHandsOverTest : public GatheredSendsTest,
                          public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitHandsOverTest, WhatWasSentIsWithTheCallerBeforeTheWait) {
  std::string sent_at_wait = "(no wait)";
  auto note = [&] {
    if (sent_at_wait == "(no wait)") sent_at_wait = serial.sent;
  };
  clock.on_advance = [&](int64_t) { note(); };
  interpreter.on_batch = [&](const std::string&) { note(); };
  interpreter.on_shell = note;
  serial.on_drain = note;
  ComSendString("Are you ready? ");
  GetParam().wait();
  EXPECT_EQ(sent_at_wait.find("Are you ready? "), 0u) << sent_at_wait;
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitHandsOverTest,
                         ::testing::Values(WaitCase{"ForAKey", [] { IdleWaitForInput(); }},
                                           WaitCase{"ForTheClock", [] { Delay(1); }},
                                           WaitCase{"ForABatchFile",
                                                    [] { RunBatchFile("C:\\RESTORE.BAT"); }},
                                           WaitCase{"ForTheLineToDrain", [] { ComDrainOutput(); }}),
                         ByLabel());

TEST_F(GatheredSendsTest, TheSysopsShellComesAfterItsNoticeReachedTheCaller) {
  std::string sent_at_shell;
  interpreter.on_shell = [&] { sent_at_shell = serial.sent; };
  keyboard.PushScan(63);  // F5
  GetKey();
  EXPECT_NE(sent_at_shell.find("Has Exited To Dos, Please Wait ..."), std::string::npos);
}

TEST_F(GatheredSendsTest, ClosingHandsOverTheFarewellUnlessTheCallerHasGone) {
  ComSendString("Returning to TEST BBS\r\n");
  ComClose();
  EXPECT_EQ(serial.sent, "Returning to TEST BBS\r\n");

  OpenLine();
  ComSendString("nobody reads this");
  serial.carrier = false;
  const int writes = serial.writes;
  ComClose();
  EXPECT_EQ(serial.writes, writes);
}

TEST_F(GatheredSendsTest, ARealPortGetsEachSendAsItComes) {
  serial.gathers = false;
  ComSendString("one");
  ComSendByte('2');
  EXPECT_EQ(serial.sent, "one2");
  EXPECT_EQ(serial.writes, 2);
}

}  // namespace

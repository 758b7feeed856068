// SHOWFILE: text files shown on both screens in 1024-byte records under the
// MORE pager.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "door/showfile.h"
#include "tests/door/kit_input_fixture.h"

namespace {

// Both prompts are compared byte for byte, trailing blank included. Their lengths, 45 and 28, are
// the counts passed to Erase, so a changed wording needs a changed count too.
const std::string kRedisplayPlain = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay ";
const std::string kPausePlain = "Press [Any Key] To Continue ";

std::string Erase(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}

// What an answered prompt leaves in the sent bytes: the text, then its removal, with no echo of
// the answer in between.
const std::string kMoreGone = kRedisplayPlain + Erase(45);

// n lines of `width` bytes each, LF included: "L0001...\n".
std::string Lines(int first, int count, int width = 40) {
  std::string all;
  for (int i = first; i < first + count; ++i) {
    std::string line = std::string(1, 'L') + std::to_string(1000 + i);
    line.resize(static_cast<size_t>(width - 2), '.');
    all += line + "\r\n";
  }
  return all;
}

// Fixture with the line open and a page so long that the pager stays quiet; a test that wants a
// prompt lowers PageLength itself.
class ShowFileTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    OpenLine();
    DoorState.PageLength = 1000;
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    WriteFile(path, bytes);
    return path;
  }

  // The caller answers each MORE prompt in turn: the clock moves only while
  // the door waits at a prompt, so answer i arrives at the i-th prompt.
  void AnswerPrompts(const std::vector<std::string>& answers) {
    // Times count from the present clock, so this belongs right before ShowFile. Two answers
    // arrive 50 and 100 ms from now.
    int64_t t = clock.ElapsedMs();
    for (const std::string& a : answers) {
      t += 50;
      At(t, [this, a] { CallerTypes(a); });
    }
  }

  // What the caller got between the opening and the closing line end.
  std::string Shown() {
    const std::string& s = serial.sent;
    // The length check comes first because a lone CR LF would otherwise pass as both the opening
    // and the closing one. On failure the raw bytes are returned, so the caller's comparison still
    // shows what was sent.
    if (s.size() < 4 || s.compare(0, 2, "\r\n") != 0 || s.compare(s.size() - 2, 2, "\r\n") != 0) {
      ADD_FAILURE() << "no opening and closing line ends";
      return s;
    }
    return s.substr(2, s.size() - 4);
  }
};

TEST_F(ShowFileTest, AMissingFileShowsNothingAndChangesNoFlag) {
  // The three values differ from what a finished or freshly started display leaves, so finding
  // them unchanged shows that ShowFile gave up before touching the pager.
  KitState.MoreNonStop = 1;
  DoorState.LineCount = 7;
  KitState.MoreMode = 1;
  ShowFile(dir + "/NOPE");
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_EQ(KitState.MoreNonStop, 1);
  EXPECT_EQ(DoorState.LineCount, 7);
  EXPECT_EQ(KitState.MoreMode, 1);
}

TEST_F(ShowFileTest, AnAnsiCallerGetsTheColourVersionWhenThereIsOne) {
  struct Case {
    const char* name;
    int16_t ansi;
    bool plain, colour;
    const char* want;   // "" = nothing shown
  };
  // The colour version is the full name with a G added, even after an extension: files.bbs becomes
  // files.bbsG. A caller without ANSI gets nothing when only the colour version exists.
  const std::vector<Case> cases = {
      {"MAIN", 1, true, true, "colour"},   {"MAIN", 1, true, false, "plain"},
      {"MAIN", 0, true, true, "plain"},    {"MAIN", 1, false, true, "colour"},
      {"MAIN", 0, false, true, ""},        {"files.bbs", 1, true, true, "colour"},
      {"files.bbs", 0, true, true, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ansi " + std::to_string(c.ansi) + " plain " +
                 std::to_string(c.plain) + " colour " + std::to_string(c.colour));
    // All rounds share one directory, so both versions are removed first; a leftover from the
    // round before would change which file is found.
    std::filesystem::remove(dir + "/" + c.name);
    std::filesystem::remove(dir + "/" + c.name + "G");
    if (c.plain) Put(c.name, "plain text\r\n");
    if (c.colour) Put(std::string(c.name) + "G", "colour text\r\n");
    DoorState.AnsiMode = c.ansi;
    serial.sent.clear();
    ShowFile(dir + "/" + c.name);
    // With no usable version not even the opening and closing line ends go out.
    if (*c.want == '\0') {
      EXPECT_EQ(serial.sent, "");
    } else {
      EXPECT_NE(serial.sent.find(std::string(c.want) + " text\r\n"), std::string::npos);
      EXPECT_EQ(serial.sent.find(std::string(*c.want == 'c' ? "plain" : "colour")), std::string::npos);
    }
  }
}

TEST_F(ShowFileTest, TheColourVersionStartsInYellow) {
  DoorState.AnsiMode = 1;
  ShowFile(Put("MAING", "hi\r\n"));
  // Position 0 pins the order: opening line end, then the colour, then the first byte of the file.
  EXPECT_EQ(serial.sent.find("\r\n\x1b[0;1;33mhi\r\n"), 0u);
}

TEST_F(ShowFileTest, AnEmptyFileShowsNothingBetweenTheLineEnds) {
  ShowFile(Put("EMPTY", ""));
  EXPECT_EQ(serial.sent, "\r\n\r\n");
}

TEST_F(ShowFileTest, EveryByteOfEveryRecordIsShownWhereverTheBoundariesFall) {
  // The sizes fall just below, on and just above the 1024-byte record boundaries, with 3001 ending
  // inside a record and 4096 filling the last one exactly.
  for (size_t size : {1u, 39u, 1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 3001u, 4096u}) {
    SCOPED_TRACE(size);
    // Builds at least enough whole lines and cuts them to size. For 1025 that is 26 lines, 1040
    // bytes, cut to 25 whole lines and 25 bytes of a line without its end, so LineCount must be 26
    // with the closing line end.
    std::string bytes = Lines(0, static_cast<int>(size / 40) + 1).substr(0, size);
    ShowFile(Put("SIZED", bytes));
    EXPECT_EQ(Shown(), bytes);
    // One pager call per whole line, a line across a boundary included, and
    // one for the closing line end.
    EXPECT_EQ(DoorState.LineCount, static_cast<int16_t>(Count(bytes, "\n") + 1));
    serial.sent.clear();
  }
}

TEST_F(ShowFileTest, ALineAcrossARecordBoundaryIsShownWholeWithOnePagerCall) {
  // 25 lines of 40 bytes, then line 26 from byte 1000 to 1039.
  std::string bytes = Lines(0, 25) + "THIS LINE CROSSES THE RECORD BOUNDARY\r\n" + Lines(26, 5);
  // Guards the test data: the line feed sits at byte 1038, inside the second record, so the line
  // really is split.
  ASSERT_GT(bytes.find('\n', 1000), 1024u);
  // The page ends exactly with the split line. Counting its two halves separately would bring the
  // prompt too early.
  DoorState.PageLength = 26;
  AnswerPrompts({"Y"});
  ShowFile(Put("CROSS", bytes));
  std::string want = Lines(0, 25) + "THIS LINE CROSSES THE RECORD BOUNDARY\r\n" + kMoreGone + Lines(26, 5);
  EXPECT_EQ(Shown(), want);
  EXPECT_NE(ScreenText().find("|THIS LINE CROSSES THE RECORD BOUNDARY  "), std::string::npos);
}

TEST_F(ShowFileTest, BytesAbove127AndNulGoOutUnchanged) {
  std::string bytes = "X";
  // The counter must be an int, since a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b)
    if (b != 27) bytes += static_cast<char>(b);   // no stray escape sequences
  bytes += "\r\n";
  ShowFile(Put("BINARY", bytes));
  EXPECT_EQ(Shown(), bytes);
}

TEST_F(ShowFileTest, ABraceFileRunsWithoutPromptsAndSendsANulForTheBrace) {
  DoorState.PageLength = 10;
  std::string bytes = "{" + Lines(0, 30).substr(1);
  ShowFile(Put("NOSTOP", bytes));
  // The NUL is built by count because a "\0" literal would convert to an empty string. Thirty
  // lines on a page of 10 would have prompted without the brace.
  EXPECT_EQ(Shown(), std::string(1, '\0') + bytes.substr(1));
  EXPECT_EQ(DoorState.MoreEnabled, 0);
}

TEST_F(ShowFileTest, AnAtFilePausesAtEachPageAndCtrlKDoesNotStopIt) {
  DoorState.PageLength = 3;
  CallerTypes("\x0b");   // typed while the file runs: it only ends the pause
  std::string bytes = "@" + Lines(0, 5).substr(1);
  ShowFile(Put("PAUSED", bytes));
  std::string first = std::string(1, '\0') + Lines(0, 3).substr(1);
  EXPECT_EQ(Shown(), first + kPausePlain + Erase(28) + Lines(3, 2));
}

TEST_F(ShowFileTest, AClearCodeInTheFirstLineClearsTheSysopsWindowInstead) {
  DoorPrint("OLD TEXT\r\n");
  serial.sent.clear();
  // The clear sequence is four bytes long. The sysop's window gets four NULs in their place, so
  // Hello starts at column 4, while the caller receives the sequence itself.
  std::string bytes = "\x1b[2JHello\r\nWorld\r\n";
  ShowFile(Put("CLEAR", bytes));
  EXPECT_EQ(Shown(), bytes);   // the caller's screen clears itself
  EXPECT_EQ(ScreenText().find("OLD TEXT"), std::string::npos);
  EXPECT_EQ(ScreenText().find("[2J"), std::string::npos);
  EXPECT_EQ(ScreenRowText(0).find("Hello"), 4u);   // after the four NULs
  EXPECT_EQ(ScreenRowText(1).find("World"), 0u);
}

TEST_F(ShowFileTest, AClearCodeInALaterLineReachesBothScreensUnchanged) {
  std::string bytes = "First\r\n\x1b[2JLater\r\n";
  ShowFile(Put("LATER", bytes));
  EXPECT_EQ(Shown(), bytes);
  EXPECT_EQ(ScreenRowText(0).find("Later"), 0u);   // the console's own clear
  EXPECT_EQ(ScreenText().find("First"), std::string::npos);
}

TEST_F(ShowFileTest, NoAtThePromptEndsTheDisplayAfterThatLine) {
  DoorState.PageLength = 3;
  AnswerPrompts({"N"});
  ShowFile(Put("LIST", Lines(0, 6)));
  EXPECT_EQ(Shown(), Lines(0, 3) + kMoreGone + "\r\n");
  // The count starts again after the prompt, so 2 stands for the two line ends that close a
  // stopped display; Shown strips only the last of them.
  EXPECT_EQ(DoorState.LineCount, 2);
  EXPECT_EQ(KitState.MoreAbort, 0);
  EXPECT_EQ(DoorState.MoreEnabled, 0);
  EXPECT_EQ(KitState.MoreMode, 0);
}

TEST_F(ShowFileTest, RedisplayStartsAgainAtTheFirstRecord) {
  // 60 lines of 40 bytes: three records, the prompt in the third.
  DoorState.PageLength = 52;
  AnswerPrompts({"R", "Y"});
  ShowFile(Put("LONG", Lines(0, 60)));
  EXPECT_EQ(Shown(), Lines(0, 52) + kMoreGone + Lines(0, 52) + kMoreGone + Lines(52, 8));
  EXPECT_EQ(KitState.MoreRedisplay, 0);
}

TEST_F(ShowFileTest, RedisplayDoesNotRedoTheFirstLinesSteps) {
  DoorState.PageLength = 2;
  AnswerPrompts({"R", "N"});
  std::string bytes = "\x1b[2JTop\r\nNext\r\nLast\r\n";
  ShowFile(Put("AGAIN", bytes));
  std::string twice = "\x1b[2JTop\r\nNext\r\n" + kMoreGone;
  EXPECT_EQ(Shown(), twice + twice + "\r\n");
  // The second time the clear code reached the console as it is, which
  // cleared and homed by itself: no four NULs before the text this time.
  EXPECT_EQ(ScreenRowText(0).find("Top"), 0u);
}

TEST_F(ShowFileTest, CtrlKOrCtrlXStopsTheFileWithTwoLineEnds) {
  for (const std::string& stop : {std::string("\x0b"), std::string("\x18")}) {
    SCOPED_TRACE(static_cast<int>(stop[0]));
    serial.sent.clear();
    CallerTypes(stop);
    ShowFile(Put("STOPPED", Lines(0, 10)));
    // The stop key is looked for at a line end, so the first line still goes out whole even though
    // the key was waiting from the start.
    EXPECT_EQ(serial.sent, "\r\n" + Lines(0, 1) + "\r\n\r\n");
    EXPECT_EQ(DoorState.LineCount, 2);
  }
}

TEST_F(ShowFileTest, CtrlKThrowsAwayWhatIsQueuedOnThePort) {
  CallerTypes("\x0b");
  ShowFile(Put("STOPPED", Lines(0, 10)));
  ASSERT_EQ(serial.output_discarded_at.size(), 1u);
  // The discard happens after 42 bytes, the opening line end and one line, and so before the two
  // closing line ends, which must still reach the caller.
  EXPECT_EQ(serial.output_discarded_at[0], ("\r\n" + Lines(0, 1)).size());
}

TEST_F(ShowFileTest, OtherKeysWhileTheFileRunsAreDropped) {
  CallerTypes("AB");
  keyboard.PushChar('z');
  ShowFile(Put("LIST", Lines(0, 5)));
  EXPECT_EQ(Shown(), Lines(0, 5));
  // The caller's two keys were read and thrown away, not left for whatever asks for input next.
  EXPECT_EQ(ComRxEmpty(), 1);
  EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(ShowFileTest, CtrlKStillStopsAfterContinue) {
  DoorState.PageLength = 2;
  // Both bytes arrive together: the prompt takes the C and leaves the Ctrl-K in the port. Continue
  // switches off the prompts but not the check for a stop key.
  AnswerPrompts({std::string("C\x0b")});
  ShowFile(Put("LIST", Lines(0, 10)));
  // The Ctrl-K came with the C, and stops the file at the next look.
  EXPECT_EQ(Shown(), Lines(0, 2) + kMoreGone + "\r\n");
  EXPECT_EQ(KitState.MoreNonStop, 1);   // not touched at the end
}

TEST_F(ShowFileTest, InLocalModeNothingIsSentAndOnlyTheKeyboardStopsIt) {
  DoorState.LocalMode = 1;
  CallerTypes("\x0b");
  ShowFile(Put("LIST", Lines(0, 4)));
  EXPECT_EQ(serial.sent_count, 0u);
  EXPECT_NE(ScreenText().find("L1003"), std::string::npos);
  EXPECT_EQ(ComRxEmpty(), 0);   // the caller's byte was not read
  // Clears the model screen, since L1001 from the first display would otherwise still be there and
  // spoil the check below.
  Screen = TextScreen();
  keyboard.PushChar(11);
  ShowFile(Put("LIST", Lines(0, 4)));
  EXPECT_NE(ScreenText().find("L1000"), std::string::npos);
  EXPECT_EQ(ScreenText().find("L1001"), std::string::npos);
  EXPECT_EQ(serial.sent_count, 0u);
}

TEST_F(ShowFileTest, TheSysopsF5GetsTheShellAtTheNextLineEnd) {
  std::string sent_at_shell;
  // Records the sent bytes at the moment the shell starts, which proves that the notice and its
  // bell go out before the shell and the file's text only after it.
  interpreter.on_shell = [&] { sent_at_shell = serial.sent; };
  keyboard.PushScan(63);   // pressed as the display begins
  ShowFile(Put("LIST", Lines(0, 3)));
  EXPECT_EQ(interpreter.shells, 1);
  EXPECT_EQ(sent_at_shell, "\r\n\r\n\r\nSYSOP JONES Has Exited To Dos, Please Wait ...\r\n\x07");
  EXPECT_NE(serial.sent.find("I'm Back!\r\n\x07" + Lines(0, 3)), std::string::npos);
}

TEST_F(ShowFileTest, F5AtTheMorePromptRunsTheShellAndGoesOn) {
  DoorState.PageLength = 3;
  At(clock.ElapsedMs() + 50, [&] { keyboard.PushScan(63); });
  // END has no line end, so it makes no further pager call that could ask again.
  ShowFile(Put("LIST", Lines(0, 3) + "END"));
  EXPECT_EQ(interpreter.shells, 1);
  // The shell's Enter answered the prompt, and the file went on.
  EXPECT_EQ(Shown(), Lines(0, 3) + kRedisplayPlain +
                         "\r\n\r\nSYSOP JONES Has Exited To Dos, Please Wait ...\r\n\x07"
                         "\r\nI'm Back!\r\n\x07" + Erase(45) + "END");
}

TEST_F(ShowFileTest, TheFinishingStepsPutThePagerAndTheScreenBack) {
  DoorState.PageLength = 2;
  AnswerPrompts({"C"});
  ShowFile(Put("LIST", Lines(0, 5)));
  EXPECT_EQ(DoorState.MoreEnabled, 0);
  EXPECT_EQ(KitState.MoreMode, 0);
  EXPECT_EQ(KitState.MoreAbort, 0);
  EXPECT_EQ(KitState.MoreRedisplay, 0);
  // The answer C outlives the display, while the other pager flags go back to 0.
  EXPECT_EQ(KitState.MoreNonStop, 1);
  EXPECT_EQ(Screen.cursor_type, 0x0607);
  EXPECT_NE(ScreenRowText(23).find("JOHN SMITH"), std::string::npos);
  EXPECT_EQ(KitState.StatusClockOn, 1);
}

TEST_F(ShowFileTest, ADisplayStartsItsPageCountAfresh) {
  // Both leftovers would show: a kept count of 20 would prompt after 4 lines, and a kept nonstop
  // flag would not prompt at all. The prompt must come after 24.
  DoorState.LineCount = 20;
  DoorState.PageLength = 24;
  KitState.MoreNonStop = 1;
  AnswerPrompts({"Y"});
  ShowFile(Put("LIST", Lines(0, 30)));
  EXPECT_EQ(Shown(), Lines(0, 24) + kMoreGone + Lines(24, 6));
}

// Whether another program could lock the file for writing right now.
struct LockProbe {
  // Both start as false, so a file that cannot be opened reads as locked.
  bool record_lock = false;
  bool whole_file_lock = false;
};

// Tries the two kinds of lock separately, because on Linux a record lock and a flock lock do not
// see each other. Both belong to the open file and not to the process, so this second open
// conflicts with the door's own locks inside the same test program. Neither call waits, and close
// releases whatever was obtained.
LockProbe ProbeLocks(const std::string& path) {
  LockProbe p;
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return p;
  // Start and length stay zero, which for a record lock means the whole file, however long it
  // grows.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  p.record_lock = fcntl(fd, F_OFD_SETLK, &fl) == 0;
  p.whole_file_lock = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return p;
}

TEST_F(ShowFileTest, OnANodeOtherProgramsMayWriteTheFileMeanwhile) {
  std::string path = Put("SHARED", Lines(0, 4));
  DoorState.PageLength = 2;
  for (int16_t node : {0, 3}) {
    SCOPED_TRACE(node);
    DoorState.NodeNumber = node;
    LockProbe probe;
    At(clock.ElapsedMs() + 50, [&] {
      probe = ProbeLocks(path);
      CallerTypes("N");
    });
    ShowFile(path);
    if (node != 0) {
      EXPECT_TRUE(probe.record_lock);
      EXPECT_TRUE(probe.whole_file_lock);
    } else {
      // For node 0 at least one kind of lock must be refused; which one is left open.
      EXPECT_FALSE(probe.record_lock && probe.whole_file_lock);
    }
  }
}

long PeakKb() {
  struct rusage u = {};
  getrusage(RUSAGE_SELF, &u);
  // On Linux this is the highest resident size so far, in kB. It does not fall when memory is
  // freed, so only growth between two readings means anything.
  return u.ru_maxrss;
}

void WriteMegabytes(const std::string& path, const std::string& chunk, int count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Writes the same chunk over and over, so making the 100 MB file needs no more memory than one
  // chunk.
  for (int i = 0; i < count; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

TEST_F(ShowFileTest, MemoryDoesNotGrowWithTheFilesSize) {
  // Lines that stay on one screen row until their line end, so the local
  // screen model scrolls once per line.
  std::string line;
  // Each piece is 78 characters and a CR, which stays short of column 80 and goes back to the
  // row's start. Twelve pieces and the line end make 950 bytes for one scroll.
  for (int i = 0; i < 12; ++i) line += std::string(78, 'x') + "\r";
  line += "\r\n";
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  chunk.resize(1u << 20);
  WriteMegabytes(dir + "/SMALL", chunk, 1);
  WriteMegabytes(dir + "/BIG", chunk, 100);
  chunk = std::string();

  DoorState.PageLength = 0;
  // The test port must not store what it receives, or its own copy of 100 MB would be measured as
  // growth.
  serial.keep_sent = false;
  ShowFile(dir + "/SMALL");
  // The 4 extra bytes are the opening and closing line ends; a prompt would add more.
  EXPECT_EQ(serial.sent_count, (1u << 20) + 4);
  // Read after the small file, so buffers of fixed size are already part of the baseline.
  long before = PeakKb();

  serial.sent_count = 0;
  ShowFile(dir + "/BIG");
  EXPECT_EQ(serial.sent_count, 100u * (1u << 20) + 4);
  long after = PeakKb();
  // The limit is 16 MB, far below the 100 MB file, so holding the file in memory would fail while
  // small variations pass.
  EXPECT_LT(after - before, 16 * 1024) << "peak RSS grew from " << before << " kB to " << after << " kB";
}

}  // namespace

/*
 * Feeds DecodeKey the bytes terminals send and checks the kind of answer, the keystroke word and
 * the number of bytes taken. The second argument is how long the terminal has been quiet; measured
 * against kLoneEscMs it decides whether an unfinished sequence is still waited for. The third says
 * whether high bytes are UTF-8. One table of known keys serves both the test of whole sequences
 * and the test that cuts them short.
 */
#include "platform/pc/key_decoder.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

#include <string>

namespace {

struct KeyCase {
  const char* name;
  // A std::string rather than a C string, since the Ctrl-@ case is a single zero byte.
  std::string bytes;
  // Scan code in the high byte, character in the low byte: F5 is 63 << 8 with no character, Enter
  // is scan 0x1C with character 0x0D.
  uint16_t word;
};

// Every form a terminal sends for the sysop's keys, and the keystroke word
// the PC's keyboard BIOS gives for the same key.
const KeyCase kKeys[] = {
    {"xterm F5", "\x1b[15~", 63 << 8},
    {"xterm F8", "\x1b[19~", 66 << 8},
    {"xterm F10", "\x1b[21~", 68 << 8},
    {"xterm Ctrl-F10", "\x1b[21;5~", 103 << 8},
    {"xterm Home", "\x1b[H", 71 << 8},
    {"xterm End", "\x1b[F", 79 << 8},
    {"xterm PgDn", "\x1b[6~", 81 << 8},
    {"xterm Up", "\x1b[A", 72 << 8},
    {"xterm Down", "\x1b[B", 80 << 8},
    {"xterm F1", "\x1bOP", 59 << 8},
    {"xterm F4", "\x1bOS", 62 << 8},
    {"application Up", "\x1bOA", 72 << 8},
    {"application Down", "\x1bOB", 80 << 8},
    {"application Right", "\x1bOC", 77 << 8},
    {"application Left", "\x1bOD", 75 << 8},
    {"application Home", "\x1bOH", 71 << 8},
    {"application End", "\x1bOF", 79 << 8},
    {"Linux console F1", "\x1b[[A", 59 << 8},
    {"Linux console F5", "\x1b[[E", 63 << 8},
    {"Linux console Home", "\x1b[1~", 71 << 8},
    {"Linux console End", "\x1b[4~", 79 << 8},
    {"tmux PgUp", "\x1b[5~", 73 << 8},
    {"tmux Ins", "\x1b[2~", 82 << 8},
    {"tmux Del", "\x1b[3~", 83 << 8},
    {"rxvt F1", "\x1b[11~", 59 << 8},
    {"rxvt Home", "\x1b[7~", 71 << 8},
    {"rxvt End", "\x1b[8~", 79 << 8},
    {"rxvt Ctrl-F10", "\x1b[21^", 103 << 8},
    {"rxvt Shift-F1", "\x1b[11$", 84 << 8},
    {"xterm Shift-F1", "\x1b[1;2P", 84 << 8},
    {"xterm Alt-F10", "\x1b[21;3~", 113 << 8},
    {"xterm Ctrl-Shift-F10 counts as Ctrl", "\x1b[21;6~", 103 << 8},
    {"xterm Ctrl-Home", "\x1b[1;5H", 119 << 8},
    {"xterm Ctrl-Left", "\x1b[1;5D", 115 << 8},
    {"xterm Shift-Up has no word of its own", "\x1b[1;2A", 72 << 8},
    {"old xterm Ctrl-F1", "\x1bO5P", 94 << 8},
    {"F11", "\x1b[23~", 133 << 8},
    {"Shift-Tab", "\x1b[Z", 15 << 8},
    {"keypad 7 in application mode", "\x1bOw", 0x4737},
    {"keypad Enter in application mode", "\x1bOM", 0x1C0D},
    {"Enter", "\r", 0x1C0D},
    {"Backspace as DEL", "\x7f", 0x0E08},
    {"Backspace as Ctrl-H", "\b", 0x0E08},
    {"Tab", "\t", 0x0F09},
    {"letter a", "a", 'a'},
    {"Ctrl-C is a character", "\x03", 3},
    {"Ctrl-Z is a character", "\x1a", 26},
    {"Ctrl-K is a character", "\x0b", 11},
    {"Ctrl-@ has scan 3 and no character", std::string(1, '\0'), 0x0300},
    // Alt+key as ESC and the key (VTE, konsole, xterm with metaSendsEscape,
    // tmux): the PC's Alt words, scan code and no character.
    {"Alt-x as ESC x", "\x1bx", 0x2D00},
    {"Alt-Shift-X as ESC X", "\x1bX", 0x2D00},
    {"Alt-q as ESC q", "\x1bq", 0x1000},
    {"Alt-p as ESC p", "\x1bp", 0x1900},
    {"Alt-a as ESC a", "\x1b" "a", 0x1E00},
    {"Alt-l as ESC l", "\x1bl", 0x2600},
    {"Alt-z as ESC z", "\x1bz", 0x2C00},
    {"Alt-m as ESC m", "\x1bm", 0x3200},
    {"Alt-1 as ESC 1", "\x1b" "1", 0x7800},
    {"Alt-9 as ESC 9", "\x1b" "9", 0x8000},
    {"Alt-0 as ESC 0", "\x1b" "0", 0x8100},
    {"Alt-minus as ESC -", "\x1b-", 0x8200},
    {"Alt-equals as ESC =", "\x1b=", 0x8300},
};

class DecodeKnownKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKnownKey, GivesTheBiosWordAndTakesTheWholeSequence) {
  const KeyCase& c = GetParam();
  // With a quiet time of 0, a finished sequence has to be recognised from its bytes alone.
  const KeyDecode d = DecodeKey(c.bytes, 0, true);
  EXPECT_EQ(d.kind, KeyDecode::kComplete) << c.name;
  EXPECT_EQ(d.word, c.word) << c.name;
  EXPECT_EQ(d.length, c.bytes.size()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, DecodeKnownKey, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, while these labels hold blanks and hyphens.
                           return CaseName(info.param.name);
                         });

// The door reads these as KeyCodes: character, or 256 + scan code.
int KeyCodeOf(uint16_t word) { return (word & 0xFF) != 0 ? (word & 0xFF) : 256 + (word >> 8); }

TEST(KeyDecoder, SysopKeysFromXtermGiveTheDoorsKeyCodes) {
  // F5 is 63 << 8, whose low byte is 0, so its code is 256 + 63 = 319; Ctrl-F10 gives 256 + 103 =
  // 359.
  const std::pair<const char*, int> keys[] = {
      {"\x1b[15~", 319}, {"\x1b[19~", 322}, {"\x1b[21~", 324}, {"\x1b[21;5~", 359},
      {"\x1b[H", 327},   {"\x1b[F", 335},   {"\x1b[6~", 337},  {"\x1b[A", 328},
      {"\x1b[B", 336},
  };
  for (const auto& [bytes, code] : keys) EXPECT_EQ(KeyCodeOf(DecodeKey(bytes, 0, true).word), code) << code;
}

TEST(KeyDecoder, EveryProperPrefixOfASequenceIsPartial) {
  for (const KeyCase& c : kKeys) {
    if (c.bytes.size() < 2) continue;
    // ESC [ A is cut to ESC and to ESC [, and both must still ask for more just before the wait
    // ends. A key whose beginning is itself a finished key would fail here if it were added to the
    // table.
    for (size_t n = 1; n < c.bytes.size(); ++n)
      EXPECT_EQ(DecodeKey(c.bytes.substr(0, n), kLoneEscMs - 1, true).kind, KeyDecode::kPartial)
          << c.name << " cut at " << n;
  }
}

TEST(KeyDecoder, LoneEscWaitsUntilTheTerminalHasBeenQuietLongEnough) {
  EXPECT_EQ(DecodeKey("\x1b", 0, true).kind, KeyDecode::kPartial);
  EXPECT_EQ(DecodeKey("\x1b", kLoneEscMs - 1, true).kind, KeyDecode::kPartial);
  // The limit itself already counts as quiet enough: kLoneEscMs - 1 still waits, kLoneEscMs
  // decides.
  const KeyDecode d = DecodeKey("\x1b", kLoneEscMs, true);
  EXPECT_EQ(d.kind, KeyDecode::kComplete);
  EXPECT_EQ(d.word, bios_key::kEsc);
  EXPECT_EQ(d.length, 1u);
}

TEST(KeyDecoder, AnUnfinishedSequenceAfterTheWaitIsEscAndThenItsBytes) {
  EXPECT_EQ(DecodeKey("\x1b[", kLoneEscMs - 1, true).kind, KeyDecode::kPartial);
  // Only the ESC is taken, so the next call starts at the [ and reads it as an ordinary character.
  const KeyDecode esc = DecodeKey("\x1b[2", kLoneEscMs, true);
  EXPECT_EQ(esc.kind, KeyDecode::kComplete);
  EXPECT_EQ(esc.word, bios_key::kEsc);
  EXPECT_EQ(esc.length, 1u);
  EXPECT_EQ(DecodeKey("[2", kLoneEscMs, true).word, '[');
}

TEST(KeyDecoder, EscFollowedByAControlByteOrEscIsEscAtOnce) {
  // ESC and CR make no key together, so there is nothing to wait for; the CR stays in the buffer
  // for the next call.
  const KeyDecode d = DecodeKey("\x1b\r", 0, true);
  EXPECT_EQ(d.kind, KeyDecode::kComplete);
  EXPECT_EQ(d.word, bios_key::kEsc);
  EXPECT_EQ(d.length, 1u);
  // The second ESC begins the Up sequence and must not be swallowed with the first.
  const KeyDecode twice = DecodeKey("\x1b\x1b[A", 0, true);
  EXPECT_EQ(twice.word, bios_key::kEsc);
  EXPECT_EQ(twice.length, 1u);
}

TEST(KeyDecoder, AltWithACharacterThePcHasNoWordForIsDroppedWhole) {
  for (const char* bytes : {"\x1b;", "\x1b/", "\x1b ", "\x1b~"}) {
    const KeyDecode d = DecodeKey(bytes, 0, true);
    EXPECT_EQ(d.kind, KeyDecode::kInvalid) << bytes + 1;
    // Both bytes go; taking only the ESC would leave the character to be read as if it had been
    // typed alone.
    EXPECT_EQ(d.length, 2u) << bytes + 1;
  }
}

// ESC O and ESC [ may begin a sequence; once the terminal has been quiet
// they were Alt-Shift-O and Alt-[.
TEST(KeyDecoder, EscOOrEscBracketAloneAfterTheWaitIsAnAltKey) {
  EXPECT_EQ(DecodeKey("\x1bO", kLoneEscMs - 1, true).kind, KeyDecode::kPartial);
  const KeyDecode o = DecodeKey("\x1bO", kLoneEscMs, true);
  EXPECT_EQ(o.kind, KeyDecode::kComplete);
  // Scan code 0x18 and no character, the same form as 0x2D00 for Alt-x.
  EXPECT_EQ(o.word, 0x1800);
  EXPECT_EQ(o.length, 2u);
  const KeyDecode bracket = DecodeKey("\x1b[", kLoneEscMs, true);
  // Alt-[ has no word on the PC, so the pair is dropped. With one more byte, as in ESC [ 2 above,
  // the answer is ESC by itself instead.
  EXPECT_EQ(bracket.kind, KeyDecode::kInvalid);
  EXPECT_EQ(bracket.length, 2u);
}

// A sequence split by a slow link still arrives whole within the wait, as
// terminal programs allow 100 ms and more.
TEST(KeyDecoder, TheWaitForTheRestOfASequenceSuitsASlowLink) {
  EXPECT_GE(kLoneEscMs, 100);
  EXPECT_LE(kLoneEscMs, 1000);
  // 99 lies below the smallest wait allowed above, so this holds for any kLoneEscMs within the
  // bounds.
  EXPECT_EQ(DecodeKey("\x1b[21", 99, true).kind, KeyDecode::kPartial);
  EXPECT_EQ(DecodeKey("\x1b", 99, true).kind, KeyDecode::kPartial);
}

TEST(KeyDecoder, OnlyTheFirstKeyOfSeveralIsTaken) {
  const KeyDecode d = DecodeKey("\x1b[A\x1b[B", 0, true);
  EXPECT_EQ(d.word, bios_key::kUp);
  // The three bytes are ESC [ A; the Down sequence behind them is left for the next call.
  EXPECT_EQ(d.length, 3u);
  EXPECT_EQ(DecodeKey("ab", 0, true).length, 1u);
}

TEST(KeyDecoder, SequencesThePcHasNoKeyForAreDroppedWhole) {
  // Each of these is complete, so the decoder can tell where it ends and take it whole. A tail
  // left behind would come out as typed characters.
  const std::string unknown[] = {"\x1b[200~", "\x1b[99~", "\x1b[27;5;9~", "\x1b[97;5u",
                                 "\x1b[I", "\x1bOz", "\x1b[[Z", "\x1b[?1;2c"};
  for (const std::string& s : unknown) {
    const KeyDecode d = DecodeKey(s, 0, true);
    EXPECT_EQ(d.kind, KeyDecode::kInvalid) << s.substr(1);
    EXPECT_EQ(d.length, s.size()) << s.substr(1);
  }
}

TEST(KeyDecoder, AControlByteInsideASequenceEndsItAndIsDecodedOnItsOwn) {
  const KeyDecode d = DecodeKey("\x1b[1\r", 0, true);
  EXPECT_EQ(d.kind, KeyDecode::kInvalid);
  // ESC [ 1 is dropped but the CR is not counted, so the Enter survives the broken sequence.
  EXPECT_EQ(d.length, 3u);
  EXPECT_EQ(DecodeKey("\r", 0, true).word, bios_key::kEnter);
}

TEST(KeyDecoder, AnEndlessSequenceIsDroppedRatherThanWaitedFor) {
  // Sixty digits with no final byte and a quiet time of 0: the decoder has to give up because of
  // the length, not the time.
  const std::string endless = "\x1b[" + std::string(60, '1');
  const KeyDecode d = DecodeKey(endless, 0, true);
  EXPECT_EQ(d.kind, KeyDecode::kInvalid);
  EXPECT_GT(d.length, 0u);
}

TEST(KeyDecoder, Utf8CharactersBecomeTheirCodePage437Bytes) {
  struct {
    const char* utf8;
    // The last pair is the no-break space, which has a byte of its own, 0xFF, and must not turn
    // into 0x20.
    uint16_t word;
  } cases[] = {{"\xc3\xa9", 0x82}, {"\xc3\x87", 0x80}, {"\xe2\x96\x88", 0xDB}, {"\xc2\xa0", 0xFF}};
  for (const auto& c : cases) {
    const KeyDecode d = DecodeKey(c.utf8, 0, true);
    EXPECT_EQ(d.kind, KeyDecode::kComplete) << c.utf8;
    EXPECT_EQ(d.word, c.word) << c.utf8;
    EXPECT_EQ(d.length, std::string(c.utf8).size());
  }
}

TEST(KeyDecoder, Utf8WithoutACodePage437GlyphOrBrokenIsDropped) {
  EXPECT_EQ(DecodeKey("\xe2\x82\xac", 0, true).kind, KeyDecode::kInvalid);      // euro sign
  // The face does have a byte in the table, but as a keystroke that byte would be Ctrl-A.
  EXPECT_EQ(DecodeKey("\xe2\x98\xba", 0, true).kind, KeyDecode::kInvalid);      // the face of byte 1
  // A lead byte may have been split from the rest of its character, so it is waited for like an
  // unfinished escape sequence.
  EXPECT_EQ(DecodeKey("\xc3", kLoneEscMs - 1, true).kind, KeyDecode::kPartial);
  EXPECT_EQ(DecodeKey("\xc3", kLoneEscMs, true).kind, KeyDecode::kInvalid);
  // The literal is in two pieces because 'a' is a hex digit and would otherwise be read as part of
  // the escape. Only the lead byte is dropped; the 'a' is a key in its own right.
  const KeyDecode broken = DecodeKey("\xc3" "a", 0, true);
  EXPECT_EQ(broken.kind, KeyDecode::kInvalid);
  EXPECT_EQ(broken.length, 1u);
  EXPECT_EQ(DecodeKey("\x80", 0, true).kind, KeyDecode::kInvalid);
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreCharactersAsTheyCome) {
  const KeyDecode d = DecodeKey("\xc3\xa9", 0, false);
  EXPECT_EQ(d.kind, KeyDecode::kComplete);
  EXPECT_EQ(d.word, 0xC3);
  // The 0xA9 is a second character and comes out of the next call.
  EXPECT_EQ(d.length, 1u);
}

// Whatever arrives, the decoder answers with a length inside the buffer and
// makes progress on every answer other than partial.
TEST(KeyDecoder, RandomBytesAlwaysGiveASaneAnswer) {
  // A fixed seed gives the same buffers on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int n = 1 + next() % 12;
    for (int i = 0; i < n; ++i) {
      const uint8_t b = next();
      // Bytes divisible by 3 are replaced by one of the 11 characters that sequences are made of,
      // so that many buffers get past the first byte of one. Byte 12, for example, picks index 12
      // % 11 = 1, the [.
      bytes += static_cast<char>(b % 3 == 0 ? "\x1b[O;~0159AH"[b % 11] : b);
    }
    for (int quiet : {0, kLoneEscMs}) {
      const KeyDecode d = DecodeKey(bytes, quiet, round % 2 == 0);
      if (d.kind == KeyDecode::kPartial) {
        EXPECT_EQ(quiet, 0) << "after the wait every buffer decodes";
        continue;
      }
      // A length of 0 would leave a reading loop stuck on the same byte.
      EXPECT_GE(d.length, 1u);
      EXPECT_LE(d.length, bytes.size());
      if (d.kind == KeyDecode::kComplete) {
        // Even a zero byte has a word, 0x0300, so 0 can't stand for a key.
        EXPECT_NE(d.word, 0);
      }
    }
  }
}

}  // namespace

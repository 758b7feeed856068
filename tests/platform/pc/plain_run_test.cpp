// The plain-text shortcut of console output must leave the screen exactly as
// the byte-at-a-time path does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/pc/ansi_interpreter.h"
#include "platform/pc/text_screen.h"

namespace {

// The reference path. The loop variable is unsigned so that bytes from 0x80 up don't turn
// negative.
void ByteByByte(TextScreen& s, const std::string& text) {
  for (unsigned char c : text) ConsoleWriteByte(s, c, nullptr);
}

// Tries a run at each position and writes a single byte when the run is 0, so the loop moves on
// either way: "ab\rc" goes as a run of 2, the CR alone, then a run of 1.
void WithRuns(TextScreen& s, const std::string& text) {
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t run = ConsoleWritePlainRun(s, in + i, text.size() - i);
    if (run > 0) {
      i += run;
      continue;
    }
    ConsoleWriteByte(s, in[i], nullptr);
    ++i;
  }
}

void ExpectSame(const std::string& text) {
  TextScreen a, b;
  // Ten columns remain from column 70, so even a short text reaches the edge.
  a.row = b.row = 3;
  a.col = b.col = 70;
  ByteByByte(a, text);
  WithRuns(b, text);
  ASSERT_EQ(std::memcmp(a.cell, b.cell, sizeof a.cell), 0) << text;
  EXPECT_EQ(a.row, b.row) << text;
  EXPECT_EQ(a.col, b.col) << text;
  EXPECT_EQ(a.attr, b.attr) << text;
  // A text may end inside a sequence; the states must agree or the next output would differ.
  EXPECT_EQ(a.escape.state, b.escape.state) << text;
}

}  // namespace

TEST(PlainRun, StopsBeforeColumn79AndAtEveryControlOrEscape) {
  TextScreen s;
  s.col = 75;
  const std::string text = "abcdefgh";
  // a to d fill columns 75 to 78; the last column is left to ConsoleWriteByte.
  EXPECT_EQ(ConsoleWritePlainRun(s, reinterpret_cast<const uint8_t*>(text.data()), text.size()), 4u);
  EXPECT_EQ(s.col, 79);
  s.col = 0;
  const std::string esc = "ab\x1b[31mcd";
  EXPECT_EQ(ConsoleWritePlainRun(s, reinterpret_cast<const uint8_t*>(esc.data()), esc.size()), 2u);
  const std::string cr = "\rxy";
  EXPECT_EQ(ConsoleWritePlainRun(s, reinterpret_cast<const uint8_t*>(cr.data()), cr.size()), 0u);
}

TEST(PlainRun, DrawsAsByteByByteDoes) {
  const char* cases[] = {
      "plain text that runs past the end of the row and wraps onto the next one",
      "\x1b[1;33mcoloured\x1b[0m and \x1b[5;10Hmoved\r\nnext line\x08\x08xy",
      "half a sequence \x1b[3",
      "\xb3\xc4\xda\xbf high glyphs \x7f delete",
  };
  for (const char* c : cases) ExpectSame(c);
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 400);
    for (int i = 0; i < length; ++i) {
      // Mostly printable, with controls and escape sequences among them.
      const unsigned r = rng() % 100;
      // Gives 0x20 to 0xFF, so DEL and the high glyphs are among them.
      if (r < 80) text += static_cast<char>(0x20 + rng() % 0xE0);
      else if (r < 90) text += static_cast<char>(rng() % 0x20);
      else text += "\x1b[" + std::to_string(rng() % 40) + "ABCDHJKmsu"[rng() % 10];
    }
    ExpectSame(text);
  }
}

/*
 * Checks the code page 437 tables in both directions: byte to Unicode, to a near ASCII character
 * and to UTF-8, and Unicode back to the byte. Fixed samples pin single glyphs, while loops over
 * the byte range check the rules that hold for the table as a whole.
 */
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, GlyphsOfControlBytesAreThePcs) {
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x0D), U'\u266A');
  EXPECT_EQ(Cp437ToUnicode(0x1A), U'\u2192');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
}

TEST(Cp437, HighHalfLettersLinesAndSymbols) {
  EXPECT_EQ(Cp437ToUnicode(0x80), U'\u00C7');
  EXPECT_EQ(Cp437ToUnicode(0x9E), U'\u20A7');
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(0xFE), U'\u25A0');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, PrintableAsciiIsItself) {
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<char32_t>(b));
    EXPECT_EQ(Cp437ToAscii(static_cast<uint8_t>(b)), static_cast<char>(b));
  }
}

TEST(Cp437, NearestAsciiIsAlwaysPrintable) {
  for (int b = 0; b < 256; ++b) {
    const char c = Cp437ToAscii(static_cast<uint8_t>(b));
    // Where char is signed, a high byte passed through unmapped would be negative and fail this
    // lower bound.
    EXPECT_GE(c, 0x20) << b;
    EXPECT_LT(c, 0x7F) << b;
  }
  EXPECT_EQ(Cp437ToAscii(0x82), 'e');
  EXPECT_EQ(Cp437ToAscii(0xC4), '-');
  EXPECT_EQ(Cp437ToAscii(0xBA), '|');
  EXPECT_EQ(Cp437ToAscii(0xC9), '+');
  EXPECT_EQ(Cp437ToAscii(0xCD), '=');
  EXPECT_EQ(Cp437ToAscii(0xB1), '#');
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  // Byte 0 is left out because it shares the blank with 0x20: both give U' ', and the way back
  // answers 0x20.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
}

TEST(Cp437, Utf8OfOneTwoAndThreeBytes) {
  EXPECT_EQ(Cp437ToUtf8('A'), "A");
  EXPECT_EQ(Cp437ToUtf8(0x82), "\xc3\xa9");
  EXPECT_EQ(Cp437ToUtf8(0xC9), "\xe2\x95\x94");
}

// Code page 437, the PC's character set: every byte has a glyph, the control
// bytes included (byte 1 is a smiling face, byte 26 an arrow).
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point of the glyph that the PC shows for the byte.
char32_t Cp437ToUnicode(uint8_t byte);

// The nearest plain ASCII character (32 to 126), for terminals without UTF-8.
char Cp437ToAscii(uint8_t byte);

// The byte whose glyph is the code point, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t code_point);

// The glyph of the byte as UTF-8.
std::string Cp437ToUtf8(uint8_t byte);

// DOS direct console output with the ANSI console driver loaded: one byte at
// a time onto the screen model.  CR, LF, backspace and bell act as on the PC
// console, ESC [ sequences move the cursor, set colours and erase; every
// other byte is shown as its code page 437 glyph.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/text_screen.h"

class Display;

// Writes one byte at the cursor.  The bell goes to `bell` (may be null).
// Writing in column 79 wraps to the next row; a line feed or wrap past row
// 24 scrolls the whole screen, as the PC console does.
void ConsoleWriteByte(TextScreen& screen, uint8_t byte, Display* bell);

void ConsoleWrite(TextScreen& screen, const char* bytes, size_t count, Display* bell);

// The same as ConsoleWriteByte for each byte of a run of plain text (no
// control byte, no ESC, outside any sequence) that ends before column 79:
// writes as many of the bytes as it can that way and returns how many.
// Text files are mostly such runs; they go in without the per-byte steps.
size_t ConsoleWritePlainRun(TextScreen& screen, const uint8_t* bytes, size_t count);

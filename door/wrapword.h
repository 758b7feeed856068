// WRAPWORD: moving the unfinished word to the next chat line.
#pragma once

#include <cstdint>

void WrapWord();

// The chat's word buffer (KitState.WordBuffer), shared with DOCHAT.
constexpr int16_t kWordBufferSize = 90;
// Fills the buffer with spaces: no word captured.
void BlankWordBuffer();
// Stores c at the 1-based position; positions outside the buffer are dropped.
void StoreWordChar(int16_t position, uint8_t c);

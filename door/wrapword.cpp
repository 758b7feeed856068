// WRAPWORD: when a chat line is full, the word being typed is taken back off
// it and shown again at the start of the next line.
#include "door/wrapword.h"

#include <string>

#include "dev/console.h"
#include "door/door_state.h"

void BlankWordBuffer() { KitState.WordBuffer.assign(kWordBufferSize, ' '); }

void StoreWordChar(int16_t position, uint8_t c) {
  std::string& buffer = KitState.WordBuffer;
  // The buffer is emptied after a chat; anyone typing into it again gets a
  // fresh one rather than a write past its end.
  if (buffer.size() != static_cast<size_t>(kWordBufferSize)) BlankWordBuffer();
  if (position < 1 || position > kWordBufferSize) return;
  buffer[static_cast<size_t>(position - 1)] = static_cast<char>(c);
}

void WrapWord() {
  if (KitState.WordPos <= 0) KitState.WordPos = 1;
  StoreWordChar(KitState.WordPos, ' ');

  // One erasure per character in the buffer.  The newest was never shown,
  // so the last erasure takes the character before the word as well: the
  // space that began it, which has no business at the end of the old line.
  std::string erase;
  for (int16_t i = 1; i < KitState.WordPos; ++i) erase += "\b \b";
  if (!erase.empty()) DoorPrint(erase);

  if (KitState.WordPos != 1) {
    std::string word = KitState.WordBuffer;
    word.erase(word.find_last_not_of(' ') + 1);
    DoorPrint("\r\n");
    DoorPrint(word);
    ++DoorState.LineCount;
  }

  KitState.ChatColumn = static_cast<int16_t>(KitState.WordPos - 1);
  KitState.WordPos = 0;   // nothing is captured again until the next space
  BlankWordBuffer();
}

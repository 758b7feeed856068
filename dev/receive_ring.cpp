/*
 * Received bytes pass through a circular buffer inside the caller's record: storing advances
 * WriteIndex, taking advances ReadIndex, and both wrap to 0 after the last slot. Storing into a
 * full ring moves ReadIndex too, so reader and writer must share one lock.
 */
#include "dev/receive_ring.h"

namespace {

int Next(int index) { return index + 1 == ComStateRecord::kRingSize ? 0 : index + 1; }

}  // namespace

void RingStore(ComStateRecord& state, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    state.ReceiveRing[state.WriteIndex] = bytes[i];
    state.WriteIndex = Next(state.WriteIndex);
    // Caught up with the reader: the ring was full, the oldest byte goes.
    if (state.WriteIndex == state.ReadIndex) state.ReadIndex = Next(state.ReadIndex);
  }
}

int RingTake(ComStateRecord& state) {
  if (RingIsEmpty(state)) return -1;
  const int byte = state.ReceiveRing[state.ReadIndex];
  state.ReadIndex = Next(state.ReadIndex);
  return byte;
}

int RingPeek(const ComStateRecord& state) {
  if (RingIsEmpty(state)) return -1;
  return state.ReceiveRing[state.ReadIndex];
}

bool RingIsEmpty(const ComStateRecord& state) { return state.ReadIndex == state.WriteIndex; }

int RingCount(const ComStateRecord& state) {
  // Negative once the writer has wrapped: WriteIndex 5 and ReadIndex 1190 give -1185, plus 1200 is
  // 15.
  const int count = state.WriteIndex - state.ReadIndex;
  return count < 0 ? count + ComStateRecord::kRingSize : count;
}

void RingClear(ComStateRecord& state) {
  state.ReadIndex = 0;
  state.WriteIndex = 0;
}

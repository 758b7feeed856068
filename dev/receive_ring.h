// The receive ring of ComState: 1200 slots, equal indices mean empty, so at
// most 1199 unread bytes; a byte that arrives when it is full pushes the
// oldest unread one out.  These routines only move the indices; the caller
// holds the driver's lock (the "interrupts disabled" of the receive side).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dev/serial.h"

// Stores received bytes in arrival order, dropping the oldest when full.
void RingStore(ComStateRecord& state, const uint8_t* bytes, size_t count);
// Removes and returns the oldest unread byte (0 to 255); -1 when empty.
int RingTake(ComStateRecord& state);
// The oldest unread byte without removing it; -1 when empty.
int RingPeek(const ComStateRecord& state);
bool RingIsEmpty(const ComStateRecord& state);
// Unread bytes held, 0 to 1199.
int RingCount(const ComStateRecord& state);
void RingClear(ComStateRecord& state);

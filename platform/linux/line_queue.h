// What a line owes the other end and has not written yet: the encoded bytes
// of what was sent, in order, and after them the replies of the line's
// protocol.  It is bounded whatever the other end does: bytes are put in
// only while there is room, and the replies wait in the codec, one per
// question, while the bytes before them have not gone.  A reader who holds
// the line's input back while RepliesHeld() makes the other end's sends
// wait, as on a real line, instead of owing it more.
//
// Put, PutWire and Received may come from two threads (the door's main line
// and its receive thread); Flush from one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/linux/line_codec.h"

class LineQueue {
 public:
  // The door's line: past this many bytes waiting, nothing more is put in
  // until some have gone; one Put may go over it by what it encodes.
  static constexpr size_t kRoom = size_t{64} * 1024;

  // codec: the line's protocol, or nullptr for bytes as they are.  room:
  // as kRoom (a transfer wants more, to keep its window moving).
  explicit LineQueue(LineCodec* codec, size_t room = kRoom) : codec_(codec), room_(room) {}

  bool HasRoom() const;
  // Encodes the bytes and puts them at the end.
  void Put(const uint8_t* bytes, size_t count);
  // Bytes already encoded (the codec's greeting, a farewell).
  void PutWire(const std::string& wire);
  // Decodes what arrived: the caller's bytes to *data, the replies kept.
  void Received(const uint8_t* bytes, size_t count, std::string* data);
  // Replies wait behind bytes the line has not taken.
  bool RepliesHeld() const;

  // Takes what the line writes: how many of the bytes it took (fewer when
  // it takes no more now).
  using Writer = std::function<size_t(const uint8_t* bytes, size_t count)>;
  // Hands write what waits, the replies once everything before them has
  // gone; true when nothing waits any more.
  bool Flush(const Writer& write);
  bool Empty() const;
  size_t Waiting() const;
  void Clear();

 private:
  LineCodec* const codec_;
  const size_t room_;
  mutable std::mutex mutex_;
  // Guarded by mutex_, as the codec is: the bytes from front_ on wait.
  std::string pending_;
  size_t front_ = 0;
};

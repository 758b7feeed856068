// A protocol between a caller's line and whoever reads and writes it (the
// door's driver, or a transfer program's relay): what is sent is encoded,
// what arrives is decoded into the caller's bytes, and the replies the
// protocol owes the other end wait in the codec until they are taken.
// Telnet is the one there is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class LineCodec {
 public:
  virtual ~LineCodec() = default;
  // What goes on the wire once the line is open (the codec's own offers).
  virtual std::string Greeting() { return std::string(); }
  virtual void Encode(const uint8_t* bytes, size_t count, std::string* wire) = 0;
  // The caller's bytes of what arrived go to *data.  The replies it calls
  // for are kept until TakeReplies, in a room of fixed size whatever the
  // other end sends: a newer reply about the same thing replaces the older.
  virtual void Decode(const uint8_t* bytes, size_t count, std::string* data) = 0;
  virtual bool OwesReplies() const { return false; }
  // The replies kept, encoded, and forgets them.
  virtual std::string TakeReplies() { return std::string(); }
};

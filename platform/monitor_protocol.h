// The sysop's monitor on the wire: what a door and its watchers say to each
// other over the node's Unix-domain socket.  Pure: it builds and reads bytes
// and does no I/O, so the reader can be fuzzed.
//
// Every message is one frame:
//
//   'L' 'M'  version  type  length (2 bytes, little-endian)  payload  check
//
// where check is the CRC-32 of version, type, length and payload (4 bytes,
// little-endian).  A frame with another version, an unknown type, a payload
// longer than kMaxPayload or a wrong check ends the conversation: the
// reader does not try to find its feet again in a stream it cannot trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/text_screen.h"
#include "platform/services.h"

namespace monitor {

// 2: Info names the node's board.
constexpr uint8_t kVersion = 2;
constexpr size_t kHeaderSize = 6;
constexpr size_t kCheckSize = 4;
constexpr size_t kMaxPayload = 8192;

enum class MessageType : uint8_t {
  // watcher -> door
  kHello = 1,     // one byte: a HelloMode
  kKey = 2,       // a BIOS keystroke word, 2 bytes little-endian
  // door -> watcher
  kInfo = 16,     // a NodeReport
  kScreen = 17,   // the whole 80x25 screen and the cursor
  kBell = 18,     // no payload: the console's bell
  kNote = 19,     // a line for the watcher's status row
  kRefused = 20,  // a line saying why; the door closes the connection after it
};

enum class HelloMode : uint8_t {
  kList = 0,      // the node's details once, then the door closes
  kWatch = 1,     // the screen, and keys as the sysop's
  kLook = 2,      // the screen only (--read-only)
};

// The screen as a watcher draws it.
struct ScreenImage {
  Cell cell[TextScreen::kRows][TextScreen::kCols];
  uint8_t row = 0;
  uint8_t col = 0;
  bool cursor_hidden = false;
};

struct Message {
  MessageType type = MessageType::kHello;
  std::string payload;
};

// One whole frame.  The payload must not be longer than kMaxPayload.
std::string EncodeFrame(MessageType type, const std::string& payload);

// Reads frames from a byte stream fed in pieces of any size.
class FrameReader {
 public:
  enum class Result { kNeedMore, kMessage, kBroken };

  // Takes bytes in.  Once broken, the reader takes nothing more.
  void Feed(const uint8_t* bytes, size_t count);
  // The next whole message into *out, kNeedMore until one is whole, or
  // kBroken (for good) when the stream is not the protocol's.
  Result Next(Message* out);
  // Why the stream is broken: one line.
  const std::string& Error() const { return error_; }
  // The stream spoke another version of the protocol.
  bool OtherVersion() const { return other_version_; }
  // Bytes held, not yet a whole frame (never more than one frame's worth
  // beyond what Feed was last given).
  size_t Buffered() const { return buffer_.size() - start_; }

 private:
  Result Break(const std::string& why);

  std::string buffer_;
  size_t start_ = 0;
  bool broken_ = false;
  bool other_version_ = false;
  std::string error_;
};

// Payloads.  Each Decode is false for a payload that is not exactly what
// its Encode makes, and leaves *out alone then.
std::string EncodeHello(HelloMode mode);
bool DecodeHello(const std::string& payload, HelloMode* out);
std::string EncodeKey(uint16_t word);
bool DecodeKey(const std::string& payload, uint16_t* out);
// The activity goes as its place among words.words: a word not among them
// (none yet) as the first.  Decoding takes a place that words has, and
// gives its word.
std::string EncodeInfo(const NodeReport& report, const ActivityWords& words);
bool DecodeInfo(const std::string& payload, const ActivityWords& words, NodeReport* out);
std::string EncodeScreen(const ScreenImage& image);
bool DecodeScreen(const std::string& payload, ScreenImage* out);
// Notes and refusals: printable text of at most kMaxText bytes.
constexpr size_t kMaxText = 200;
std::string EncodeText(const std::string& text);
bool DecodeText(const std::string& payload, std::string* out);

// The screen model as it stands, for a Screen message.
ScreenImage ImageOf(const TextScreen& screen);

// CRC-32 (the IEEE polynomial, as zlib computes it).
uint32_t Crc32(const uint8_t* bytes, size_t count);

}  // namespace monitor

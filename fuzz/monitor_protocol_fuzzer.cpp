// libFuzzer target: any bytes from a watcher (or from a door, for the
// watcher) through the monitor's frame reader, fed in the pieces the first
// byte chooses, each message's payload through the decoder of its type.
// The reader must never hold more than a frame beyond what it was fed,
// never give a payload longer than a frame may carry, stay broken once
// broken, and every payload that decodes must encode back to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/monitor_protocol.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A door's words: the decoder takes only places that the list has.
const ActivityWords& Words() {
  static const ActivityWords words{{"first", "second", "third"}, "second"};
  return words;
}

void CheckRoundTrip(const monitor::Message& m) {
  using monitor::MessageType;
  switch (m.type) {
    case MessageType::kHello: {
      monitor::HelloMode mode;
      if (monitor::DecodeHello(m.payload, &mode)) Check(monitor::EncodeHello(mode) == m.payload);
      break;
    }
    case MessageType::kKey: {
      uint16_t word;
      if (monitor::DecodeKey(m.payload, &word)) Check(monitor::EncodeKey(word) == m.payload);
      break;
    }
    case MessageType::kInfo: {
      NodeReport r;
      if (monitor::DecodeInfo(m.payload, Words(), &r)) {
        Check(std::find(Words().words.begin(), Words().words.end(), r.activity) !=
              Words().words.end());
        Check(monitor::EncodeInfo(r, Words()) == m.payload);
      }
      break;
    }
    case MessageType::kScreen: {
      monitor::ScreenImage image;
      if (monitor::DecodeScreen(m.payload, &image)) {
        Check(image.row < TextScreen::kRows && image.col < TextScreen::kCols);
        Check(monitor::EncodeScreen(image) == m.payload);
      }
      break;
    }
    case MessageType::kNote:
    case MessageType::kRefused: {
      std::string text;
      if (monitor::DecodeText(m.payload, &text)) Check(monitor::EncodeText(text) == m.payload);
      break;
    }
    case MessageType::kBell:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  monitor::FrameReader reader;
  bool broken = false;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = piece < size - at ? piece : size - at;
    reader.Feed(data + at, n);
    Check(reader.Buffered() <= monitor::kHeaderSize + monitor::kMaxPayload + monitor::kCheckSize + n);
    monitor::Message m;
    monitor::FrameReader::Result r;
    while ((r = reader.Next(&m)) == monitor::FrameReader::Result::kMessage) {
      Check(!broken);
      Check(m.payload.size() <= monitor::kMaxPayload);
      // What came through is exactly a frame the door could have written.
      CheckRoundTrip(m);
    }
    if (r == monitor::FrameReader::Result::kBroken) {
      Check(!reader.Error().empty());
      broken = true;
    } else {
      Check(!broken);
    }
  }
  return 0;
}

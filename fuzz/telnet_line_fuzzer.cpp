// libFuzzer target: the door's telnet line without its descriptors.  A
// script of the caller's bytes, the door's sends and the line taking some
// or all of what waits drives the telnet codec and the line's output queue
// together, as the receive thread and the main line do.  Whatever the
// caller sends:
//   - the queue holds no more than its room, what one send adds to it, and
//     one answer per option and side;
//   - what the caller gets, read as telnet by a client, is every byte the
//     door sent, in order: answers only ever land between encoded bytes;
//   - the door never gets more bytes than the caller sent (nothing the
//     caller sends is ever inflated).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/line_queue.h"
#include "platform/linux/telnet_codec.h"

namespace {

constexpr size_t kMostPut = 255;
// The room, one send of kMostPut bytes all doubled, and every answer.
constexpr size_t kMostWaiting = LineQueue::kRoom + 2 * kMostPut + 3 * 2 * 256;

// The next count bytes of the script (fewer at its end).
std::string Take(const uint8_t* data, size_t size, size_t* at, size_t count) {
  const size_t n = count < size - *at ? count : size - *at;
  std::string bytes(reinterpret_cast<const char*>(data) + *at, n);
  *at += n;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto codec = NewTelnetCodec(false);
  LineQueue queue(codec.get());
  queue.PutWire(codec->Greeting());
  std::string sent, wire, keys;
  size_t from_caller = 0;
  size_t room = 0;   // what the line takes at the next flush
  const LineQueue::Writer line = [&](const uint8_t* bytes, size_t count) {
    const size_t n = count < room ? count : room;
    wire.append(reinterpret_cast<const char*>(bytes), n);
    room -= n;
    return n;
  };
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at++];
    const uint8_t length = data[at++];
    switch (op % 4) {
      case 0: {   // the caller's bytes arrive
        const std::string bytes = Take(data, size, &at, length);
        from_caller += bytes.size();
        queue.Received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &keys);
        break;
      }
      case 1: {   // the door sends, while the queue has room
        const std::string bytes = Take(data, size, &at, length);
        if (!queue.HasRoom()) break;
        queue.Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        sent += bytes;
        break;
      }
      case 2:   // the line takes a little
        room = size_t{length} * 16;
        queue.Flush(line);
        break;
      default:   // the line takes nothing now
        room = 0;
        queue.Flush(line);
        break;
    }
    if (queue.Waiting() > kMostWaiting) std::abort();
    if (keys.size() > from_caller) std::abort();
  }
  room = SIZE_MAX;
  if (!queue.Flush(line) || !queue.Empty()) std::abort();
  // The caller's side reads it all as telnet.
  auto client = NewTelnetCodec(true);
  std::string got;
  client->Decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &got);
  if (got != sent) std::abort();
  return 0;
}

// The queue of what a line owes the other end: every byte in order, the
// replies only where the bytes before them end, and a bounded room whatever
// the other end sends while it reads nothing.
#include "platform/linux/line_queue.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/linux/telnet_codec.h"

namespace {

const std::string kIac = "\xff";
const std::string kDoEcho = kIac + "\xfd\x01";
const std::string kDontEcho = kIac + "\xfe\x01";

// The line's far side: takes at most `room` bytes (then nothing), keeping
// what it took.
struct FarSide {
  size_t room = SIZE_MAX;
  std::string got;
  LineQueue::Writer Writer() {
    return [this](const uint8_t* bytes, size_t count) {
      const size_t n = std::min(count, room);
      got.append(reinterpret_cast<const char*>(bytes), n);
      room -= n;
      return n;
    };
  }
};

void Put(LineQueue* queue, const std::string& bytes) {
  queue->Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Received(LineQueue* queue, const std::string& wire) {
  std::string data;
  queue->Received(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &data);
  return data;
}

// A reply never lands inside what the line took half of: "\xff" doubled is
// one byte to the other end, and the WONT that is owed goes after it.
TEST(LineQueue, RepliesGoWhereTheBytesBeforeThemEnd) {
  auto codec = NewTelnetCodec(false);
  LineQueue queue(codec.get());
  FarSide far;
  far.room = 2;
  Put(&queue,
      "a\xff"
      "b");  // "a" IAC IAC "b" on the wire
  EXPECT_FALSE(queue.Flush(far.Writer()));
  EXPECT_EQ(Received(&queue, kIac + "\xfd\x18"), "");  // DO TERMINAL-TYPE
  EXPECT_TRUE(queue.RepliesHeld());
  far.room = SIZE_MAX;
  EXPECT_TRUE(queue.Flush(far.Writer()));
  EXPECT_EQ(far.got,
            "a\xff\xff"
            "b" +
                kIac + "\xfc\x18");
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(queue.RepliesHeld());
}

// An other end that reads nothing: the queue fills to its room and no
// further, and the replies it is owed, asked a hundred thousand times, are
// one per question.
TEST(LineQueue, StaysWithinItsRoomWhenTheOtherEndReadsNothing) {
  auto codec = NewTelnetCodec(false);
  LineQueue queue(codec.get());
  FarSide far;
  far.room = 0;
  const std::string text(1000, 'x');
  while (queue.HasRoom()) Put(&queue, text);
  EXPECT_LT(queue.Waiting(), LineQueue::kRoom + text.size());
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += kDoEcho + kDontEcho;
  EXPECT_EQ(Received(&queue, flood), "");
  EXPECT_TRUE(queue.RepliesHeld());
  const size_t waiting = queue.Waiting();
  EXPECT_FALSE(queue.Flush(far.Writer()));
  EXPECT_EQ(queue.Waiting(), waiting);
  far.room = SIZE_MAX;
  EXPECT_TRUE(queue.Flush(far.Writer()));
  EXPECT_EQ(far.got.size(), waiting + 3);  // the text, then one WONT ECHO
  EXPECT_EQ(far.got.substr(waiting), kIac + "\xfc\x01");
}

// Without a codec the bytes pass as they are, a byte at a time or all at once.
TEST(LineQueue, PlainBytesPassInOrderWhateverTheLineTakesAtATime) {
  LineQueue queue(nullptr);
  FarSide far;
  std::string all;
  for (int i = 0; i < 300; ++i) all.push_back(static_cast<char>(i % 256));
  Put(&queue, all);
  while (!queue.Empty()) {
    far.room = 1;
    queue.Flush(far.Writer());
  }
  EXPECT_EQ(far.got, all);
  EXPECT_EQ(Received(&queue, "\xff\xfd\x01"), "\xff\xfd\x01");
  EXPECT_FALSE(queue.RepliesHeld());
}

}  // namespace

// The ring's index arithmetic on its own: wrap-around, the one free slot,
// and dropping the oldest byte.
#include "dev/receive_ring.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Exercises the byte ring through its free functions on a default ComStateRecord, which gtest
// builds anew for each test. Store hands a string to RingStore as raw bytes and TakeAll drains it
// with RingTake until -1, so a test can compare what went in with what survived. The expected
// figures rest on 1200 slots, of which at most 1199 hold bytes.
class ReceiveRingTest : public ::testing::Test {
 protected:
  void Store(const std::string& bytes) {
    RingStore(ring, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::string TakeAll() {
    std::string bytes;
    for (int b = RingTake(ring); b >= 0; b = RingTake(ring)) bytes.push_back(static_cast<char>(b));
    return bytes;
  }
  ComStateRecord ring;
};

TEST_F(ReceiveRingTest, EmptyRingGivesNothing) {
  EXPECT_TRUE(RingIsEmpty(ring));
  EXPECT_EQ(RingCount(ring), 0);
  EXPECT_EQ(RingTake(ring), -1);
  EXPECT_EQ(RingPeek(ring), -1);
}

TEST_F(ReceiveRingTest, WrapsRoundAtTheEnd) {
  Store(std::string(1000, 'a'));
  EXPECT_EQ(TakeAll(), std::string(1000, 'a'));
  // Both indexes stand at 1000, so 200 bytes fill slots 1000 to 1199 and 103 go on from slot 0:
  // 1000 + 303 - 1200 = 103.
  Store(std::string(300, 'b') + "xyz");   // runs past slot 1199
  EXPECT_EQ(ring.WriteIndex, 103);
  EXPECT_EQ(RingCount(ring), 303);
  EXPECT_EQ(TakeAll(), std::string(300, 'b') + "xyz");
  EXPECT_TRUE(RingIsEmpty(ring));
}

TEST_F(ReceiveRingTest, OneSlotStaysFree) {
  Store(std::string(1199, 'a'));
  EXPECT_EQ(RingCount(ring), 1199);
  EXPECT_FALSE(RingIsEmpty(ring));
  Store("b");
  EXPECT_EQ(RingCount(ring), 1199);
  EXPECT_EQ(ring.ReadIndex, 1);
  EXPECT_EQ(TakeAll(), std::string(1198, 'a') + "b");
}

TEST_F(ReceiveRingTest, FullRingDropsOldestAcrossTheWrap) {
  Store(std::string(700, '-'));
  TakeAll();
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  // Of 1500 bytes the newest 1199 stay, so the first 301 are lost, with the write index passing
  // the end on the way.
  Store(bytes);
  EXPECT_EQ(RingCount(ring), 1199);
  EXPECT_EQ(TakeAll(), bytes.substr(301));
}

TEST_F(ReceiveRingTest, PeekLeavesTheByte) {
  Store("pq");
  EXPECT_EQ(RingPeek(ring), 'p');
  EXPECT_EQ(RingPeek(ring), 'p');
  EXPECT_EQ(RingTake(ring), 'p');
  EXPECT_EQ(RingPeek(ring), 'q');
}

TEST_F(ReceiveRingTest, ClearEmptiesTheRing) {
  Store("abc");
  RingClear(ring);
  EXPECT_TRUE(RingIsEmpty(ring));
  EXPECT_EQ(RingTake(ring), -1);
}

}  // namespace

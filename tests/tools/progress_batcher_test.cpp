#include "tools/progress_batcher.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The report's destination as a packet socket: each write the batcher makes
// is one packet, so the writes can be counted.
class ProgressBatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair_), 0);
    // Room for the whole report, whatever the batches.
    int size = 1 << 20;
    setsockopt(pair_[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(pair_[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  void TearDown() override {
    close(pair_[0]);
    close(pair_[1]);
  }

  // Every packet that has come: their bytes, and how many there were.
  std::string Received(int* packets) {
    std::string got;
    *packets = 0;
    pollfd p{pair_[0], POLLIN, 0};
    // A packet longer than the buffer would be cut short: room for all.
    std::vector<char> buffer(size_t{1} << 20);
    while (poll(&p, 1, 0) == 1) {
      const ssize_t n = recv(pair_[0], buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<size_t>(n));
      ++*packets;
    }
    return got;
  }

  int pair_[2] = {-1, -1};
};

std::string ProgressLine(int block) {
  return "\rBytes Sent:" + std::to_string(block * 1024) + "/4194304   BPS:2834111  ETA 00:00  ";
}

TEST_F(ProgressBatcherTest, EveryByteArrivesInOrderInFewerWrites) {
  const auto start = std::chrono::steady_clock::now();
  std::string sent;
  {
    ProgressBatcher batcher(pair_[1]);
    ASSERT_GE(batcher.WriteFd(), 0);
    // What sz writes for a 2 MB file: two writes a block, as it makes them.
    for (int block = 0; block < 2048; ++block) {
      for (const std::string& piece : {std::string("\r"), ProgressLine(block).substr(1)}) {
        ASSERT_EQ(write(batcher.WriteFd(), piece.data(), piece.size()),
                  static_cast<ssize_t>(piece.size()));
        sent += piece;
      }
    }
    const std::string last = "\r\nTransfer complete\n";
    ASSERT_EQ(write(batcher.WriteFd(), last.data(), last.size()), static_cast<ssize_t>(last.size()));
    sent += last;
    batcher.Finish();
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start).count();
  int packets = 0;
  const std::string got = Received(&packets);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "the report came changed or out of order";
  // One write at once, then at most one a batch, and the rest at the end.
  EXPECT_LE(packets, 2 + ms / ProgressBatcher::kBatchMs + 1) << ms << " ms";
  EXPECT_LT(packets, 4097);
}

TEST_F(ProgressBatcherTest, FinishDoesNotWaitForAnotherHolderOfThePipe) {
  ProgressBatcher batcher(pair_[1]);
  // A program the reporter started keeps the pipe open after its end.
  const int held = dup(batcher.WriteFd());
  ASSERT_GE(held, 0);
  batcher.Started();
  ASSERT_EQ(write(held, "Transfer complete\n", 18), 18);
  batcher.Finish();
  int packets = 0;
  EXPECT_EQ(Received(&packets), "Transfer complete\n");
  close(held);
}

// The count goes on a line of its own, so that what dsz says next starts
// a line the door can log.
TEST_F(ProgressBatcherTest, TheCountOfBytesSentIsReportedAndItsLineEnded) {
  {
    ProgressBatcher batcher(pair_[1]);
    batcher.Started();
    batcher.Sent()->store(123456);
    batcher.Finish();
  }
  int packets = 0;
  EXPECT_EQ(Received(&packets), "\rSent to the caller: 123456 bytes\r\n");
}

TEST_F(ProgressBatcherTest, NothingWrittenSendsNothing) {
  { ProgressBatcher batcher(pair_[1]); }
  int packets = 0;
  EXPECT_EQ(Received(&packets), "");
  EXPECT_EQ(packets, 0);
}

}  // namespace

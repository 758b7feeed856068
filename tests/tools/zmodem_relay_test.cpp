#include "tools/zmodem_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/telnet_codec.h"
#include "tests/send_what_is_taken.h"

namespace {

// A protocol easy to see on the wire: sz's bytes go out in upper case, the
// line's come in lower case, and what comes in is answered "!" (once, for
// however many pieces came since the last answer went).
class ShoutingCodec final : public LineCodec {
 public:
  std::string Greeting() override { return "HELLO;"; }
  void Encode(const uint8_t* bytes, size_t count, std::string* wire) override {
    for (size_t i = 0; i < count; ++i) wire->push_back(static_cast<char>(std::toupper(bytes[i])));
  }
  void Decode(const uint8_t* bytes, size_t count, std::string* data) override {
    for (size_t i = 0; i < count; ++i) data->push_back(static_cast<char>(std::tolower(bytes[i])));
    owes_ = true;
  }
  bool OwesReplies() const override { return owes_; }
  std::string TakeReplies() override {
    const bool owed = owes_;
    owes_ = false;
    return owed ? "!" : "";
  }

 private:
  bool owes_ = false;
};

bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

std::string ReadExactly(int fd, size_t count) {
  std::string got;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (got.size() < count && poll(&p, 1, 5000) == 1) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

std::string ReadToEnd(int fd) {
  std::string got;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) == 1) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

struct Ends {
  int line[2];   // [0] the door's, [1] the caller's
  int sz[2];     // [0] the relay's, [1] sz's
  Ends() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sz), 0);
  }
  ~Ends() {
    for (int fd : {line[0], line[1], sz[0], sz[1]}) close(fd);
  }
};

// The codec's greeting goes first, its replies go out with sz's bytes, the
// caller's bytes reach sz decoded, and the farewell goes last.
TEST(ZmodemRelay, RunsTheLinesProtocolBetweenSzAndTheCaller) {
  Ends ends;
  std::string to_sz;
  std::thread far_sides([&] {
    EXPECT_EQ(ReadExactly(ends.line[1], 6), "HELLO;");
    ASSERT_EQ(write(ends.line[1], "XYZ", 3), 3);
    to_sz = ReadExactly(ends.sz[1], 3);
    ASSERT_EQ(write(ends.sz[1], "abc", 3), 3);
    shutdown(ends.sz[1], SHUT_WR);   // sz has ended
  });
  ShoutingCodec codec;
  const RelayOutcome outcome = RelayZmodem(ends.line[0], ends.line[0], ends.sz[0], &codec, ";BYE");
  far_sides.join();
  EXPECT_TRUE(outcome.line_ok) << outcome.error;
  EXPECT_EQ(to_sz, "xyz");
  EXPECT_EQ(ReadToEnd(ends.line[1]), "!ABC;BYE");
}

// A telnet caller who reads nothing during a transfer and asks DO ECHO,
// DONT ECHO over and over: the relay owes it one answer per question
// however often it asks, so when it reads again it gets little, not an
// answer to each of its millions of questions queued meanwhile.
TEST(ZmodemRelay, ATelnetCallerWhoReadsNothingIsOwedLittle) {
  Ends ends;
  auto codec = NewTelnetCodec(true);
  RelayOutcome outcome;
  std::thread relay(
      [&] { outcome = RelayZmodem(ends.line[0], ends.line[0], ends.sz[0], codec.get(), ";"); });
  std::string flood;
  while (flood.size() < (size_t{16} << 20)) flood += "\xff\xfd\x01\xff\xfe\x01";
  const size_t sent = SendWhatIsTaken(ends.line[1], flood);
  shutdown(ends.sz[1], SHUT_WR);  // sz has ended
  std::string tail;
  size_t answered = 0;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[65536];
    // Once the relay is over, what it wrote is all there: read to the end.
    for (;;) {
      if (!WaitReadable(ends.line[1], 50)) {
        if (done) break;
        continue;
      }
      const ssize_t n = read(ends.line[1], buffer, sizeof buffer);
      if (n <= 0) break;
      answered += static_cast<size_t>(n);
      tail.append(buffer, static_cast<size_t>(n));
      if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
  });
  relay.join();
  done = true;
  reader.join();
  EXPECT_TRUE(outcome.line_ok) << outcome.error;
  EXPECT_LT(answered, size_t{1} << 20) << "for " << sent << " bytes of questions";
  EXPECT_EQ(tail.back(), ';');  // the farewell, after every answer
}

// The line's descriptors are the door's: their blocking mode comes back as
// it was, whichever way the relay ends.
TEST(ZmodemRelay, GivesTheLineItsBlockingModeBack) {
  for (const bool caller_stays : {true, false}) {
    SCOPED_TRACE(caller_stays ? "sz ends" : "the caller hangs up");
    Ends ends;
    const int flags = fcntl(ends.line[0], F_GETFL);
    ASSERT_EQ(flags & O_NONBLOCK, 0);
    if (caller_stays)
      shutdown(ends.sz[1], SHUT_WR);
    else
      shutdown(ends.line[1], SHUT_RDWR);
    const RelayOutcome outcome = RelayZmodem(ends.line[0], ends.sz[0]);
    EXPECT_EQ(outcome.line_ok, caller_stays) << outcome.error;
    EXPECT_EQ(fcntl(ends.line[0], F_GETFL), flags);
  }
}

// A pair of pipes (the door on stdin and stdout): one read, one written.
TEST(ZmodemRelay, RelaysOverTwoDescriptors) {
  int in[2], out[2], sz[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sz), 0);
  std::string to_sz;
  std::thread far_sides([&] {
    ASSERT_EQ(write(in[1], "up", 2), 2);
    to_sz = ReadExactly(sz[1], 2);
    ASSERT_EQ(write(sz[1], "down", 4), 4);
    shutdown(sz[1], SHUT_WR);
  });
  const RelayOutcome outcome = RelayZmodem(in[0], out[1], sz[0]);
  far_sides.join();
  EXPECT_TRUE(outcome.line_ok) << outcome.error;
  EXPECT_EQ(to_sz, "up");
  EXPECT_EQ(ReadToEnd(out[0]), "down");
  for (int fd : {in[0], in[1], out[0], out[1], sz[0], sz[1]}) close(fd);
}

}  // namespace

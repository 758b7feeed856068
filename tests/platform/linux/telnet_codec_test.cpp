// What the telnet codec refuses and what it owes: no subnegotiation reaches
// libtelnet (so nothing the caller sends turns on decompression), and the
// answers to negotiations take a fixed room however often they are asked.
#include "platform/linux/telnet_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kIac = "\xff";
const std::string kSb = kIac + "\xfa";
const std::string kSe = kIac + "\xf0";
const std::string kCompress2 = "\x56";

std::string Decoded(LineCodec* codec, const std::string& wire) {
  std::string data;
  codec->Decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &data);
  return data;
}

struct SubnegotiationCase {
  const char* name;
  std::string wire;
  std::string data;
};

// libtelnet built with zlib starts inflating after "IAC SB COMPRESS2 IAC
// SE" whatever was agreed: what follows would be taken for a compressed
// stream and lost (or, made for it, blown up to megabytes).
TEST(TelnetSubnegotiation, NeverTurnsOnDecompression) {
  const std::vector<SubnegotiationCase> cases = {
      {"compress2 marker", "a" + kSb + kCompress2 + kSe + "plain text", "aplain text"},
      {"compress2 in a binary codec", kSb + kCompress2 + kSe + "xyz", "xyz"},
      {"doubled IAC inside the body", kSb + "\x18" + kIac + kIac + "x" + kSe + "b", "b"},
      {"a command ends an unfinished body", kSb + "\x18" + "abc" + kIac + "\xf1" + "d", "d"},
      {"a new subnegotiation ends the old one",
       kSb + "\x18" + "abc" + kSb + kCompress2 + kSe + "plain", "plain"},
      {"a doubled IAC in the data is no command", "a" + kIac + kIac + "\xfa" + "b",
       "a\xff\xfa"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto codec = NewTelnetCodec(std::string(c.name).find("binary") != std::string::npos);
    EXPECT_EQ(Decoded(codec.get(), c.wire), c.data);
  }
}

// A subnegotiation arriving a byte at a time, and one far longer than any
// buffer: the body is dropped as it comes and what follows is data.
TEST(TelnetSubnegotiation, SplitOrLongBodiesAreDroppedAsTheyCome) {
  auto codec = NewTelnetCodec(false);
  const std::string wire = "a" + kSb + kCompress2 + kSe + "b";
  std::string data;
  for (char c : wire) data += Decoded(codec.get(), std::string(1, c));
  EXPECT_EQ(data, "ab");
  std::string body(1 << 20, 'x');
  EXPECT_EQ(Decoded(codec.get(), kSb + "\x18" + body + kSe + "after"), "after");
}

// The options the door did not offer are refused, compression among them.
TEST(TelnetNegotiation, RefusesWhatTheDoorDidNotOffer) {
  auto codec = NewTelnetCodec(false);
  Decoded(codec.get(), kIac + "\xfb" + kCompress2 + kIac + "\xfd" + kCompress2);  // WILL, DO
  EXPECT_EQ(codec->TakeReplies(), kIac + "\xfc" + kCompress2 + kIac + "\xfe" + kCompress2);
  EXPECT_FALSE(codec->OwesReplies());
}

// A caller who asks the same over and over while the answers wait is owed
// the last answer only: DO ECHO, DONT ECHO a hundred thousand times.
TEST(TelnetNegotiation, RepeatedQuestionsAreOwedOneAnswer) {
  auto codec = NewTelnetCodec(false);
  codec->Greeting();
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += kIac + "\xfd\x01" + kIac + "\xfe\x01";
  EXPECT_EQ(Decoded(codec.get(), flood), "");
  EXPECT_TRUE(codec->OwesReplies());
  EXPECT_EQ(codec->TakeReplies(), kIac + "\xfc\x01");  // WONT ECHO, the last
  EXPECT_FALSE(codec->OwesReplies());
}

// Questions about the two sides of one option are owed an answer each.
TEST(TelnetNegotiation, EachSideOfAnOptionIsOwedItsOwnAnswer) {
  auto codec = NewTelnetCodec(false);
  Decoded(codec.get(), kIac + "\xfd\x03" + kIac + "\xfb\x03");             // DO SGA, WILL SGA
  EXPECT_EQ(codec->TakeReplies(), kIac + "\xfb\x03" + kIac + "\xfd\x03");  // WILL, DO
}

}  // namespace

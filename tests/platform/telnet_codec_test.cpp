// What the telnet codec owes: the answers to negotiations take a fixed room
// however often they are asked.
#include "platform/linux/telnet_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kIac = "\xff";
const std::string kCompress2 = "\x56";

std::string Decoded(LineCodec* codec, const std::string& wire) {
  std::string data;
  codec->Decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &data);
  return data;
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

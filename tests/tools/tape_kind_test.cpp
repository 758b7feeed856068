/*
 * Checks how a file's first bytes are judged: as a tar header by checksum, or else by a phrase
 * saying what they look like. The sound header is built in memory, and the refused ones are that
 * header changed or cut short, and a block of zeros.
 */
#include "tools/tape_kind.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/case_name.h"

namespace {

// A tar header for one file, its checksum computed as tar does.
std::string TarHeader() {
  std::string block(kTarBlock, '\0');
  std::memcpy(&block[0], "B/A/X.ZIP", 9);
  std::memcpy(&block[100], "0000644", 7);
  std::memcpy(&block[124], "00000000012", 11);
  block[156] = '0';
  std::memcpy(&block[257], "ustar  ", 8);
  // The checksum counts its own eight bytes as spaces, so they are filled in before the sum is
  // taken. The digits then overwrite six of them and the terminator a seventh.
  std::memset(&block[148], ' ', 8);
  long sum = 0;
  for (unsigned char c : block) sum += c;
  std::snprintf(&block[148], 8, "%06lo", sum);
  return block;
}

TEST(TarHeader, IsKnownByItsChecksum) {
  const std::string header = TarHeader();
  EXPECT_TRUE(IsTarHeader(header));
  std::string changed = header;
  // One letter up adds 1 to the sum, which no longer equals the stored one.
  changed[0] = 'C';
  EXPECT_FALSE(IsTarHeader(changed));
  EXPECT_FALSE(IsTarHeader(header.substr(0, 300)));
  EXPECT_FALSE(IsTarHeader(std::string(kTarBlock, '\0')));
}

struct LookCase {
  const char* name;
  std::string head;
  // The size of the whole file, not of head: the gzip case gives 4 bytes of 4000 and is not called
  // cut short.
  long long size;
  const char* look;
};

class NotTar : public ::testing::TestWithParam<LookCase> {};

TEST_P(NotTar, SaysWhatTheFileLooksLike) {
  EXPECT_EQ(NotTarLook(GetParam().head, GetParam().size), GetParam().look);
}

// Heads with zero bytes are given their length, or the string would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Files, NotTar,
    ::testing::Values(LookCase{"Empty", "", 0, ", it is empty"},
                      LookCase{"Gzip", std::string("\x1f\x8b\x08\0", 4), 4000,
                               ", it looks like gzip-compressed data"},
                      LookCase{"Zip", std::string("PK\x03\x04\x14\0", 6), 4000,
                               ", it looks like a zip archive"},
                      LookCase{"Xz",
                               std::string("\xfd"
                                           "7zXZ\0\0",
                                           7),
                               4000, ", it looks like xz-compressed data"},
                      LookCase{"Text", "TAPE = /dev/nst0\r\n", 18, ", it looks like text"},
                      LookCase{"ShortBinary", std::string("B/A\0\0\x01", 6), 6,
                               ", it is cut short: 6 bytes, less than one tar block"},
                      LookCase{"UnknownBinary", std::string(kTarBlock, '\x01'), 9000, ""}),
    [](const auto& info) { return CaseName(info.param.name); });

}  // namespace

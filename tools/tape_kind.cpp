#include "tools/tape_kind.h"

#include <algorithm>
#include <array>

namespace {

struct Magic {
  size_t offset;
  std::string bytes;
  const char* look;
};

// The common kinds a sysop may name as a tape by mistake.  tar itself reads
// the compressed kinds when they hold an archive, so a compressed file here
// holds something else.
const std::array<Magic, 8>& Magics() {
  static const std::array<Magic, 8> magics = {{
      {0, std::string("\x1f\x8b", 2), "gzip-compressed data"},
      {0, "BZh", "bzip2-compressed data"},
      {0,
       std::string("\xfd"
                   "7zXZ\0",
                   6),
       "xz-compressed data"},
      {0, std::string("\x28\xb5\x2f\xfd", 4), "zstd-compressed data"},
      {0, std::string("PK\x03\x04", 4), "a zip archive"},
      {0,
       std::string("\x7f"
                   "ELF",
                   4),
       "a program (ELF)"},
      {0, "%PDF-", "a PDF document"},
      {0, std::string("7z\xbc\xaf\x27\x1c", 6), "a 7-zip archive"},
  }};
  return magics;
}

bool IsText(const std::string& head) {
  return std::all_of(head.begin(), head.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || b == '\n' || b == '\r' || b == '\f' || (b >= 32 && b != 127);
  });
}

}  // namespace

bool IsTarHeader(const std::string& block) {
  if (block.size() < kTarBlock) return false;
  // The checksum field holds octal digits, taken while its own eight bytes
  // count as blanks.
  constexpr size_t kSumAt = 148, kSumLength = 8;
  long stored = 0;
  bool digits = false;
  for (size_t i = kSumAt; i < kSumAt + kSumLength; ++i) {
    const char c = block[i];
    if (c >= '0' && c <= '7') {
      stored = stored * 8 + (c - '0');
      digits = true;
    } else if (c != ' ' && c != '\0') {
      return false;
    } else if (digits) {
      break;
    }
  }
  long sum = 0;
  for (size_t i = 0; i < kTarBlock; ++i)
    sum += (i >= kSumAt && i < kSumAt + kSumLength) ? ' ' : static_cast<unsigned char>(block[i]);
  return digits && sum == stored;
}

std::string NotTarLook(const std::string& head, long long size) {
  if (size == 0) return ", it is empty";
  for (const Magic& magic : Magics())
    if (head.compare(magic.offset, magic.bytes.size(), magic.bytes) == 0)
      return ", it looks like " + std::string(magic.look);
  if (IsText(head)) return ", it looks like text";
  if (size < static_cast<long long>(kTarBlock))
    return ", it is cut short: " + std::to_string(size) + " bytes, less than one tar block";
  return "";
}

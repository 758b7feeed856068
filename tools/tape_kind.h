// What a tape archive file that tar cannot read looks like, told cheaply
// from its first block, so the sysop hears more than that tar failed.
#pragma once

#include <string>

// The size of a tar block, and so of a member's header.
inline constexpr size_t kTarBlock = 512;

// true when block holds a tar header whose checksum is right.
bool IsTarHeader(const std::string& block);

// Why a file of `size` bytes beginning with `head` (its first block or all
// of it) is no tar archive, as a phrase after "is not a tar archive": ", it
// is empty", ", it looks like gzip-compressed data"; "" when nothing cheap
// tells.
std::string NotTarLook(const std::string& head, long long size);

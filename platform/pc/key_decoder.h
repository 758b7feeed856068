// Keys from a terminal, decoded into BIOS keystroke words (scan code * 256 +
// character code).  A pure function of the bytes read so far and of how long
// the terminal has been quiet since the last of them, so that a test can pin
// the moment a lone ESC becomes the ESC key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// After this long without a further byte, an ESC that may still start a
// sequence is taken as the ESC key itself.  Long enough that a sequence
// split by a slow ssh link still arrives whole, short enough that ESC
// itself does not feel slow.
inline constexpr int kLoneEscMs = 300;

struct KeyDecode {
  enum Kind {
    kComplete,  // `length` bytes make the key `word`
    kPartial,   // the bytes may still become a key: wait for more
    kInvalid,   // `length` bytes make no key the PC has: drop them
  };
  Kind kind = kPartial;
  size_t length = 0;
  uint16_t word = 0;
};

// Many terminals send Alt+key as ESC and then the key.  ESC followed by a
// letter, a digit, "-" or "=" is the PC's Alt word for it (scan code, no
// character); by any other printable character, an Alt key the PC has no
// word for, dropped.  ESC followed by a control byte or ESC is the ESC key.
//
// Decodes the first key at the front of `bytes`.  `quiet_ms` is the time since
// the last byte arrived.  With `utf8`, bytes from 0x80 up are read as UTF-8
// and become the code page 437 character of the same glyph.
KeyDecode DecodeKey(std::string_view bytes, int quiet_ms, bool utf8);

// BIOS keystroke words of the keys the door looks for.
namespace bios_key {
inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kF1 = 59 << 8;
inline constexpr uint16_t kF5 = 63 << 8;
inline constexpr uint16_t kF8 = 66 << 8;
inline constexpr uint16_t kF10 = 68 << 8;
inline constexpr uint16_t kHome = 71 << 8;
inline constexpr uint16_t kUp = 72 << 8;
inline constexpr uint16_t kPgUp = 73 << 8;
inline constexpr uint16_t kLeft = 75 << 8;
inline constexpr uint16_t kRight = 77 << 8;
inline constexpr uint16_t kEnd = 79 << 8;
inline constexpr uint16_t kDown = 80 << 8;
inline constexpr uint16_t kPgDn = 81 << 8;
inline constexpr uint16_t kIns = 82 << 8;
inline constexpr uint16_t kDel = 83 << 8;
inline constexpr uint16_t kCtrlF10 = 103 << 8;
}  // namespace bios_key

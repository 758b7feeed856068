// KeyCode values: 1 to 255 a character, 256 + BIOS scan code a key without one.
#pragma once

#include <cstdint>

using KeyCode = int16_t;

enum : KeyCode {
  kStatusKeyUsed = -2,   // GetKey: the sysop changed the status line
  kKeyBackspace = 8,
  kKeyCtrlK = 11,
  kKeyEnter = 13,
  kKeyCtrlX = 24,
  kKeyEsc = 27,
  kKeyDel = 127,
  kKeyF1 = 315,
  kKeyF5 = 319,
  kKeyF8 = 322,
  kKeyF10 = 324,
  kKeyHome = 327,
  kKeyUp = 328,
  kKeyPgUp = 329,
  kKeyEnd = 335,
  kKeyDown = 336,
  kKeyPgDn = 337,
  kKeyCtrlF10 = 359,
};

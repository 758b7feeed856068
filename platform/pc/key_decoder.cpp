// Terminals send the same key in many forms.  Every form lives in one alias
// table, each entry saying which terminals send it; the modified forms
// (ESC [ 21 ; 5 ~ and the like) are folded onto their plain entry by rule.
#include "platform/pc/key_decoder.h"

#include <algorithm>
#include <string>

#include "platform/pc/cp437.h"

namespace {

enum Key : uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kShiftTab,
  kPad0, kPad1, kPad2, kPad3, kPad4, kPad5, kPad6, kPad7, kPad8, kPad9,
  kPadEnter, kPadStar, kPadPlus, kPadComma, kPadMinus, kPadDot, kPadSlash,
  kKeyCount
};

enum Mod : uint8_t { kPlain, kShift, kCtrl, kAlt };

// The keystroke words that INT 16h function 00h gives for each key, plain and
// with Shift, Ctrl and Alt; 0 where the PC has no word of its own for the
// combination (the plain key's word stands in).
struct BiosWords {
  uint16_t word[4];
};

constexpr BiosWords kWords[kKeyCount] = {
    {{0x3B00, 0x5400, 0x5E00, 0x6800}},  // F1
    {{0x3C00, 0x5500, 0x5F00, 0x6900}},  // F2
    {{0x3D00, 0x5600, 0x6000, 0x6A00}},  // F3
    {{0x3E00, 0x5700, 0x6100, 0x6B00}},  // F4
    {{0x3F00, 0x5800, 0x6200, 0x6C00}},  // F5
    {{0x4000, 0x5900, 0x6300, 0x6D00}},  // F6
    {{0x4100, 0x5A00, 0x6400, 0x6E00}},  // F7
    {{0x4200, 0x5B00, 0x6500, 0x6F00}},  // F8
    {{0x4300, 0x5C00, 0x6600, 0x7000}},  // F9
    {{0x4400, 0x5D00, 0x6700, 0x7100}},  // F10
    {{0x8500, 0x8700, 0x8900, 0x8B00}},  // F11
    {{0x8600, 0x8800, 0x8A00, 0x8C00}},  // F12
    {{0x4700, 0, 0x7700, 0}},            // Home
    {{0x4800, 0, 0, 0}},                 // Up
    {{0x4900, 0, 0x8400, 0}},            // PgUp
    {{0x4B00, 0, 0x7300, 0}},            // Left
    {{0x4D00, 0, 0x7400, 0}},            // Right
    {{0x4F00, 0, 0x7500, 0}},            // End
    {{0x5000, 0, 0, 0}},                 // Down
    {{0x5100, 0, 0x7600, 0}},            // PgDn
    {{0x5200, 0, 0, 0}},                 // Ins
    {{0x5300, 0, 0, 0}},                 // Del
    {{0x0F00, 0, 0, 0}},                 // Shift-Tab
    {{0x5230, 0, 0, 0}},                 // keypad 0 .. 9 with NumLock on
    {{0x4F31, 0, 0, 0}},
    {{0x5032, 0, 0, 0}},
    {{0x5133, 0, 0, 0}},
    {{0x4B34, 0, 0, 0}},
    {{0x4C35, 0, 0, 0}},
    {{0x4D36, 0, 0, 0}},
    {{0x4737, 0, 0, 0}},
    {{0x4838, 0, 0, 0}},
    {{0x4939, 0, 0, 0}},
    {{0x1C0D, 0, 0, 0}},                 // keypad Enter
    {{0x372A, 0, 0, 0}},                 // keypad *
    {{0x4E2B, 0, 0, 0}},                 // keypad +
    {{0x332C, 0, 0, 0}},                 // keypad , (VT keypads have one)
    {{0x4A2D, 0, 0, 0}},                 // keypad -
    {{0x532E, 0, 0, 0}},                 // keypad .
    {{0x352F, 0, 0, 0}},                 // keypad /
};

// Each entry says in its comment which terminals send it.
struct Alias {
  std::string_view bytes;
  Key key;
  Mod mod;
};

// "Normal" and "application" are the two cursor-key modes; tmux and screen
// send what their own terminal description says, which is one of these.
constexpr Alias kAliases[] = {
    {"\x1bOP", kF1, kPlain},        // xterm, vt100, tmux, screen
    {"\x1bOQ", kF2, kPlain},        // xterm, vt100, tmux, screen
    {"\x1bOR", kF3, kPlain},        // xterm, vt100, tmux, screen
    {"\x1bOS", kF4, kPlain},        // xterm, vt100, tmux, screen
    {"\x1b[P", kF1, kPlain},        // xterm: plain form of ESC [ 1 ; m P
    {"\x1b[Q", kF2, kPlain},        // xterm: plain form of ESC [ 1 ; m Q
    {"\x1b[R", kF3, kPlain},        // xterm: plain form of ESC [ 1 ; m R
    {"\x1b[S", kF4, kPlain},        // xterm: plain form of ESC [ 1 ; m S
    {"\x1b[11~", kF1, kPlain},      // rxvt, putty, xterm in vt220 mode
    {"\x1b[12~", kF2, kPlain},      // rxvt, putty, xterm in vt220 mode
    {"\x1b[13~", kF3, kPlain},      // rxvt, putty, xterm in vt220 mode
    {"\x1b[14~", kF4, kPlain},      // rxvt, putty, xterm in vt220 mode
    {"\x1b[[A", kF1, kPlain},       // Linux console
    {"\x1b[[B", kF2, kPlain},       // Linux console
    {"\x1b[[C", kF3, kPlain},       // Linux console
    {"\x1b[[D", kF4, kPlain},       // Linux console
    {"\x1b[[E", kF5, kPlain},       // Linux console
    {"\x1b[15~", kF5, kPlain},      // xterm, tmux, screen, rxvt, vt220
    {"\x1b[17~", kF6, kPlain},      // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[18~", kF7, kPlain},      // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[19~", kF8, kPlain},      // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[20~", kF9, kPlain},      // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[21~", kF10, kPlain},     // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[23~", kF11, kPlain},     // xterm, tmux, screen, rxvt
    {"\x1b[24~", kF12, kPlain},     // xterm, tmux, screen, rxvt
    {"\x1b[A", kUp, kPlain},        // normal cursor mode: xterm, Linux console, tmux, screen
    {"\x1b[B", kDown, kPlain},      // normal cursor mode
    {"\x1b[C", kRight, kPlain},     // normal cursor mode
    {"\x1b[D", kLeft, kPlain},      // normal cursor mode
    {"\x1bOA", kUp, kPlain},        // application cursor mode: xterm, tmux, screen
    {"\x1bOB", kDown, kPlain},      // application cursor mode
    {"\x1bOC", kRight, kPlain},     // application cursor mode
    {"\x1bOD", kLeft, kPlain},      // application cursor mode
    {"\x1b[H", kHome, kPlain},      // xterm, normal cursor mode
    {"\x1b[F", kEnd, kPlain},       // xterm, normal cursor mode
    {"\x1bOH", kHome, kPlain},      // xterm, application cursor mode
    {"\x1bOF", kEnd, kPlain},       // xterm, application cursor mode
    {"\x1b[1~", kHome, kPlain},     // Linux console, tmux, screen, vt220
    {"\x1b[4~", kEnd, kPlain},      // Linux console, tmux, screen, vt220
    {"\x1b[7~", kHome, kPlain},     // rxvt
    {"\x1b[8~", kEnd, kPlain},      // rxvt
    {"\x1b[2~", kIns, kPlain},      // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[3~", kDel, kPlain},      // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[5~", kPgUp, kPlain},     // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[6~", kPgDn, kPlain},     // xterm, Linux console, tmux, screen, rxvt
    {"\x1b[Z", kShiftTab, kPlain},  // xterm, Linux console, tmux, screen
    {"\x1b[a", kUp, kShift},        // rxvt
    {"\x1b[b", kDown, kShift},      // rxvt
    {"\x1b[c", kRight, kShift},     // rxvt
    {"\x1b[d", kLeft, kShift},      // rxvt
    {"\x1bOa", kUp, kCtrl},         // rxvt
    {"\x1bOb", kDown, kCtrl},       // rxvt
    {"\x1bOc", kRight, kCtrl},      // rxvt
    {"\x1bOd", kLeft, kCtrl},       // rxvt
    {"\x1bOp", kPad0, kPlain},      // application keypad: xterm, vt100, tmux, screen
    {"\x1bOq", kPad1, kPlain},      // application keypad
    {"\x1bOr", kPad2, kPlain},      // application keypad
    {"\x1bOs", kPad3, kPlain},      // application keypad
    {"\x1bOt", kPad4, kPlain},      // application keypad
    {"\x1bOu", kPad5, kPlain},      // application keypad
    {"\x1bOv", kPad6, kPlain},      // application keypad
    {"\x1bOw", kPad7, kPlain},      // application keypad
    {"\x1bOx", kPad8, kPlain},      // application keypad
    {"\x1bOy", kPad9, kPlain},      // application keypad
    {"\x1bOM", kPadEnter, kPlain},  // application keypad
    {"\x1bOj", kPadStar, kPlain},   // application keypad
    {"\x1bOk", kPadPlus, kPlain},   // application keypad
    {"\x1bOl", kPadComma, kPlain},  // application keypad
    {"\x1bOm", kPadMinus, kPlain},  // application keypad
    {"\x1bOn", kPadDot, kPlain},    // application keypad
    {"\x1bOo", kPadSlash, kPlain},  // application keypad
};

// A sequence longer than this without its final byte is garbage.
constexpr size_t kMaxSequence = 32;

const Alias* FindAlias(std::string_view bytes) {
  for (const Alias& a : kAliases)
    if (a.bytes == bytes) return &a;
  return nullptr;
}

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl.
Mod FromXtermModifier(int m) {
  const int bits = m - 1;
  if (bits <= 0) return kPlain;
  if (bits & 4) return kCtrl;
  if (bits & 2) return kAlt;
  if (bits & 1) return kShift;
  return kPlain;
}

uint16_t WordOf(Key key, Mod mod) {
  const uint16_t w = kWords[key].word[mod];
  return w != 0 ? w : kWords[key].word[kPlain];
}

KeyDecode Complete(size_t length, uint16_t word) { return {KeyDecode::kComplete, length, word}; }
KeyDecode Partial() { return {KeyDecode::kPartial, 0, 0}; }
KeyDecode Invalid(size_t length) { return {KeyDecode::kInvalid, length, 0}; }

KeyDecode FromAlias(const Alias* a, size_t length, Mod mod) {
  if (a == nullptr) return Invalid(length);
  return Complete(length, WordOf(a->key, a->mod != kPlain ? a->mod : mod));
}

// A modified form folded onto its plain entry: ESC [ n ; m ~, ESC [ 1 ; m X,
// and rxvt's ESC [ n ^ (Ctrl), ESC [ n $ (Shift), ESC [ n @ (Ctrl-Shift).
KeyDecode FoldModified(std::string_view params, char final_byte, size_t length) {
  const size_t semi = params.find(';');
  if (semi == std::string_view::npos) {
    if (final_byte != '^' && final_byte != '$' && final_byte != '@') return Invalid(length);
    const Mod mod = final_byte == '$' ? kShift : kCtrl;
    return FromAlias(FindAlias("\x1b[" + std::string(params) + "~"), length, mod);
  }
  const std::string_view first = params.substr(0, semi);
  int m = 0;
  for (size_t i = semi + 1; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i)
    m = std::min(m * 10 + (params[i] - '0'), 1000);
  std::string base;
  if (final_byte == '~') base = "\x1b[" + std::string(first) + "~";
  else if (first.empty() || first == "1") base = std::string("\x1b[") + final_byte;
  else return Invalid(length);
  return FromAlias(FindAlias(base), length, FromXtermModifier(m));
}

// ESC [ ... : parameter bytes 30-3F, intermediates 20-2F, a final 40-7E.
KeyDecode DecodeCsi(std::string_view b) {
  if (b.size() > 2 && b[2] == '[') {  // the Linux console's ESC [ [ A to E
    if (b.size() < 4) return Partial();
    return FromAlias(FindAlias(b.substr(0, 4)), 4, kPlain);
  }
  for (size_t i = 2; i < b.size(); ++i) {
    const auto c = static_cast<uint8_t>(b[i]);
    if (i >= kMaxSequence) return Invalid(i);
    // rxvt ends its Shift forms with $, otherwise an intermediate byte.
    const bool rxvt_shift = c == '$' && i > 2;
    if (c >= 0x20 && c <= 0x3F && !rxvt_shift) continue;
    // A byte that cannot be in a sequence ends it; it is decoded on its own.
    if ((c < 0x40 || c > 0x7E) && !rxvt_shift) return Invalid(i);
    const std::string_view seq = b.substr(0, i + 1);
    if (const Alias* a = FindAlias(seq)) return FromAlias(a, seq.size(), kPlain);
    return FoldModified(b.substr(2, i - 2), static_cast<char>(c), seq.size());
  }
  return b.size() >= kMaxSequence ? Invalid(b.size()) : Partial();
}

// ESC O X, and the old xterm form with a modifier digit, ESC O 5 P.
KeyDecode DecodeSs3(std::string_view b) {
  if (b.size() < 3) return Partial();
  if (b[2] >= '2' && b[2] <= '9') {
    if (b.size() < 4) return Partial();
    const std::string base = std::string("\x1bO") + b[3];
    return FromAlias(FindAlias(base), 4, FromXtermModifier(b[2] - '0'));
  }
  return FromAlias(FindAlias(b.substr(0, 3)), 3, kPlain);
}

// One UTF-8 character becomes the code page 437 byte of the same glyph.
KeyDecode DecodeUtf8(std::string_view b, int quiet_ms) {
  const auto lead = static_cast<uint8_t>(b[0]);
  size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  if (n == 0) return Invalid(1);
  char32_t u = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if (k >= b.size()) return quiet_ms >= kLoneEscMs ? Invalid(k) : Partial();
    const auto c = static_cast<uint8_t>(b[k]);
    if ((c & 0xC0) != 0x80) return Invalid(k);
    u = (u << 6) | (c & 0x3F);
  }
  const int byte = UnicodeToCp437(u);
  // Below 0x80 the glyphs are the control bytes' pictures: typing a smiling
  // face must not become Ctrl-A.
  if (byte < 0x80) return Invalid(n);
  return Complete(n, static_cast<uint16_t>(byte));
}

// The PC's Alt word for ESC + c, for a printable c; 0 when it has none.
uint16_t AltWord(char c) {
  static constexpr std::string_view kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr uint16_t kRowScans[] = {0x10, 0x1E, 0x2C};
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  for (size_t row = 0; row < 3; ++row) {
    const size_t at = kLetterRows[row].find(upper);
    if (at != std::string_view::npos) return static_cast<uint16_t>((kRowScans[row] + at) << 8);
  }
  if (c >= '1' && c <= '9') return static_cast<uint16_t>((0x78 + (c - '1')) << 8);
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  return 0;
}

// ESC + a printable character: an Alt key, whose word the door uses up as
// it does the PC's; one the PC has no word for is dropped.
KeyDecode AltKey(char c) {
  const uint16_t word = AltWord(c);
  return word != 0 ? Complete(2, word) : Invalid(2);
}

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

KeyDecode DecodeCharacter(std::string_view b, int quiet_ms, bool utf8) {
  const auto c = static_cast<uint8_t>(b[0]);
  switch (c) {
    case 0x00: return Complete(1, 0x0300);  // Ctrl-@: the PC gives scan 3, no character
    case 0x08:
    case 0x7F: return Complete(1, bios_key::kBackspace);  // terminals send either
    case 0x09: return Complete(1, bios_key::kTab);
    case 0x0D: return Complete(1, bios_key::kEnter);
    default: break;
  }
  if (c < 0x80 || !utf8) return Complete(1, c);
  return DecodeUtf8(b, quiet_ms);
}

}  // namespace

KeyDecode DecodeKey(std::string_view bytes, int quiet_ms, bool utf8) {
  if (bytes.empty()) return Partial();
  if (bytes[0] != '\x1b') return DecodeCharacter(bytes, quiet_ms, utf8);
  if (bytes.size() == 1) return quiet_ms >= kLoneEscMs ? Complete(1, bios_key::kEsc) : Partial();
  KeyDecode d;
  if (bytes[1] == '[') d = DecodeCsi(bytes);
  else if (bytes[1] == 'O') d = DecodeSs3(bytes);
  else if (Printable(bytes[1])) return AltKey(bytes[1]);
  else return Complete(1, bios_key::kEsc);  // ESC then a key of its own
  if (d.kind == KeyDecode::kPartial && quiet_ms >= kLoneEscMs) {
    // Nothing after ESC [ or ESC O: Alt+[ or Alt+Shift+O.
    if (bytes.size() == 2) return AltKey(bytes[1]);
    // A sequence that stopped half-way was the ESC key and what followed it.
    return Complete(1, bios_key::kEsc);
  }
  return d;
}

/*
 * Turns monitor messages into framed bytes and back. A sender builds a payload with an Encode
 * function and wraps it with EncodeFrame. A receiver hands raw bytes to FrameReader::Feed, calls
 * Next until it stops returning kMessage, and passes each payload to the Decode function for its
 * type. A framing fault ends the stream for good, while a payload fault only makes its Decode
 * return false. Text is cleaned of control bytes on encoding and refused on decoding if it still
 * has them.
 */
#include "platform/monitor_protocol.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace monitor {

namespace {

constexpr uint8_t kMagic0 = 'L';
constexpr uint8_t kMagic1 = 'M';

// Longest caller name and speed text an Info message carries: the status
// row shows 30 and 5 columns; a little room beyond that costs nothing.
constexpr size_t kMaxField = 64;
// A board is named by its start directory where HOST.CNF gives no name.
constexpr size_t kMaxBoardField = 200;

// Entry n is the register after shifting the byte n out, lowest bit first, so Crc32 can take a
// whole byte per step. For n = 128 seven shifts leave 1, and the eighth turns that into
// 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutU16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The enum has a fixed uint8_t base, so casting any byte to it is well defined. A new MessageType
// must be listed here too, or Next breaks the stream on it.
bool KnownType(uint8_t type) {
  switch (static_cast<MessageType>(type)) {
    case MessageType::kHello:
    case MessageType::kKey:
    case MessageType::kInfo:
    case MessageType::kScreen:
    case MessageType::kBell:
    case MessageType::kNote:
    case MessageType::kRefused:
      return true;
  }
  return false;
}

// Text as the watcher's terminal may show it: no control bytes, which could
// move its cursor or change its modes.
bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return false;
  return true;
}

// Control bytes become blanks; at most `limit` bytes are kept.
std::string Tame(const std::string& text, size_t limit) {
  std::string out;
  for (unsigned char c : text) {
    if (out.size() == limit) break;
    out.push_back(c < 32 || c == 127 ? ' ' : static_cast<char>(c));
  }
  return out;
}

// A counted field: one length byte, then the bytes.
void PutField(std::string* out, const std::string& text, size_t limit = kMaxField) {
  // Cleaned and cut first, so the length byte counts what is really sent; both limits in use, 64
  // and 200, fit in that byte.
  const std::string tame = Tame(text, limit);
  out->push_back(static_cast<char>(tame.size()));
  *out += tame;
}

// Moves *at past the field only on success, so calls can be chained to read fields in order. *out
// may already be changed when the text proves unprintable.
bool GetField(const std::string& payload, size_t* at, std::string* out, size_t limit = kMaxField) {
  if (*at >= payload.size()) return false;
  const size_t n = static_cast<uint8_t>(payload[*at]);
  // Subtracting from the size cannot wrap, because *at was just found to be inside the payload.
  // With 10 bytes and *at at 7, two are left after the length byte, so a length of 3 is refused.
  if (n > limit || payload.size() - *at - 1 < n) return false;
  *out = payload.substr(*at + 1, n);
  if (!Printable(*out)) return false;
  *at += 1 + n;
  return true;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string EncodeFrame(MessageType type, const std::string& payload) {
  std::string frame;
  frame.reserve(kHeaderSize + payload.size() + kCheckSize);
  frame.push_back(static_cast<char>(kMagic0));
  frame.push_back(static_cast<char>(kMagic1));
  frame.push_back(static_cast<char>(kVersion));
  frame.push_back(static_cast<char>(type));
  PutU16(&frame, static_cast<uint16_t>(payload.size()));
  frame += payload;
  // The check covers everything after the two magic bytes and is computed before it is appended,
  // so it does not cover itself.
  PutU32(&frame, Crc32(Bytes(frame) + 2, frame.size() - 2));
  return frame;
}

void FrameReader::Feed(const uint8_t* bytes, size_t count) {
  if (broken_ || count == 0) return;
  // What was read is dropped before more comes in, so the buffer never
  // holds more than one frame and the piece just fed.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(reinterpret_cast<const char*>(bytes), count);
}

FrameReader::Result FrameReader::Break(const std::string& why) {
  broken_ = true;
  error_ = why;
  buffer_.clear();
  start_ = 0;
  return Result::kBroken;
}

FrameReader::Result FrameReader::Next(Message* out) {
  if (broken_) return Result::kBroken;
  const size_t held = buffer_.size() - start_;
  const uint8_t* p = Bytes(buffer_) + start_;
  // Each byte of the header is judged as soon as it is here: a stream that
  // is not ours is refused at its first wrong byte, not after a frame's worth.
  if (held >= 1 && p[0] != kMagic0) return Break("not a monitor frame");
  if (held >= 2 && p[1] != kMagic1) return Break("not a monitor frame");
  if (held >= 3 && p[2] != kVersion) {
    other_version_ = true;
    return Break("monitor protocol version " + std::to_string(p[2]) + ", this door speaks " +
                 std::to_string(kVersion));
  }
  if (held >= 4 && !KnownType(p[3])) return Break("unknown message type " + std::to_string(p[3]));
  if (held < kHeaderSize) return Result::kNeedMore;
  const size_t length = GetU16(p + 4);
  if (length > kMaxPayload) return Break("message too long");
  // A 2-byte payload makes a frame of 12 bytes: the check runs over the 6 from offset 2 and is
  // compared with the 4 stored at offset 8.
  const size_t whole = kHeaderSize + length + kCheckSize;
  if (held < whole) return Result::kNeedMore;
  if (Crc32(p + 2, kHeaderSize - 2 + length) != GetU32(p + kHeaderSize + length))
    return Break("message check failed");
  out->type = static_cast<MessageType>(p[3]);
  out->payload.assign(reinterpret_cast<const char*>(p + kHeaderSize), length);
  // Only the offset moves here, so several frames from one Feed come out without shifting the
  // buffer; the bytes go at the next Feed or when all are read.
  start_ += whole;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return Result::kMessage;
}

std::string EncodeHello(HelloMode mode) { return std::string(1, static_cast<char>(mode)); }

bool DecodeHello(const std::string& payload, HelloMode* out) {
  if (payload.size() != 1 || static_cast<uint8_t>(payload[0]) > 2) return false;
  *out = static_cast<HelloMode>(payload[0]);
  return true;
}

std::string EncodeKey(uint16_t word) {
  std::string out;
  PutU16(&out, word);
  return out;
}

bool DecodeKey(const std::string& payload, uint16_t* out) {
  if (payload.size() != 2) return false;
  *out = GetU16(Bytes(payload));
  return true;
}

// node (4), minutes left (2, signed), activity (1), speed, caller, board.
std::string EncodeInfo(const NodeReport& report, const ActivityWords& words) {
  std::string out;
  PutU32(&out, static_cast<uint32_t>(report.node));
  PutU16(&out, static_cast<uint16_t>(static_cast<int16_t>(report.minutes_left)));
  size_t place = 0;
  // The place has to fit one byte, hence the UINT8_MAX bound. With no match it stays 0, and among
  // equal words the last one wins.
  for (size_t i = 0; i < words.words.size() && i <= UINT8_MAX; ++i)
    if (words.words[i] == report.activity) place = i;
  out.push_back(static_cast<char>(place));
  PutField(&out, report.speed);
  PutField(&out, report.caller);
  PutField(&out, report.board, kMaxBoardField);
  return out;
}

bool DecodeInfo(const std::string& payload, const ActivityWords& words, NodeReport* out) {
  if (payload.size() < 7) return false;
  const uint8_t* p = Bytes(payload);
  const uint32_t node = GetU32(p);
  // Compared while still unsigned, so a negative node, sent as a huge number, is refused as well.
  if (node > 99999) return false;
  if (p[6] >= words.words.size()) return false;
  // Filled on the side, so a failure halfway through the fields leaves *out untouched.
  NodeReport report;
  report.node = static_cast<int>(node);
  // Minus 5 minutes arrives as FB FF, reads as 65531 and turns back into -5 through the signed
  // cast.
  report.minutes_left = static_cast<int16_t>(GetU16(p + 4));
  report.activity = words.words[p[6]];
  size_t at = 7;
  if (!GetField(payload, &at, &report.speed) || !GetField(payload, &at, &report.caller) ||
      !GetField(payload, &at, &report.board, kMaxBoardField))
    return false;
  if (at != payload.size()) return false;
  *out = report;
  return true;
}

// row, column, flags (bit 0: cursor hidden), then character and attribute
// of every cell, row by row.
constexpr size_t kScreenPayload = 3 + TextScreen::kRows * TextScreen::kCols * 2;

// At 80x25 this is 3 + 4000 = 4003 bytes, which fits one frame.
std::string EncodeScreen(const ScreenImage& image) {
  std::string out;
  out.reserve(kScreenPayload);
  out.push_back(static_cast<char>(image.row));
  out.push_back(static_cast<char>(image.col));
  out.push_back(static_cast<char>(image.cursor_hidden ? 1 : 0));
  for (const auto& row : image.cell)
    for (const Cell& c : row) {
      out.push_back(static_cast<char>(c.ch));
      out.push_back(static_cast<char>(c.attr));
    }
  return out;
}

bool DecodeScreen(const std::string& payload, ScreenImage* out) {
  if (payload.size() != kScreenPayload) return false;
  const uint8_t* p = Bytes(payload);
  if (p[0] >= TextScreen::kRows || p[1] >= TextScreen::kCols || p[2] > 1) return false;
  out->row = p[0];
  out->col = p[1];
  out->cursor_hidden = p[2] != 0;
  const uint8_t* cells = p + 3;
  for (int r = 0; r < TextScreen::kRows; ++r)
    for (int c = 0; c < TextScreen::kCols; ++c) {
      out->cell[r][c].ch = *cells++;
      out->cell[r][c].attr = *cells++;
    }
  return true;
}

std::string EncodeText(const std::string& text) { return Tame(text, kMaxText); }

bool DecodeText(const std::string& payload, std::string* out) {
  if (payload.size() > kMaxText || !Printable(payload)) return false;
  *out = payload;
  return true;
}

ScreenImage ImageOf(const TextScreen& screen) {
  ScreenImage image;
  // Takes both grids to have the same shape and cell layout; a change to one must be made in the
  // other.
  std::memcpy(image.cell, screen.cell, sizeof image.cell);
  // The cursor narrows to one byte each way, and DecodeScreen refuses a position off the screen,
  // so it must be on the grid here.
  image.row = static_cast<uint8_t>(screen.row);
  image.col = static_cast<uint8_t>(screen.col);
  image.cursor_hidden = CursorHidden(screen);
  return image;
}

}  // namespace monitor

// The monitor's wire protocol: frames that read back whole however the
// stream is cut, and every kind of bad stream refused for good.
#include "platform/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using monitor::FrameReader;
using monitor::Message;
using monitor::MessageType;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Drains the frames that are complete so far. The result that stopped the loop goes to *last, so
// the caller can tell a stream that merely needs more bytes from a broken one.
std::vector<Message> ReadAll(FrameReader& reader, FrameReader::Result* last) {
  std::vector<Message> got;
  Message m;
  while ((*last = reader.Next(&m)) == FrameReader::Result::kMessage) got.push_back(m);
  return got;
}

TEST(MonitorProtocol, CrcIsTheCommonCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(monitor::Crc32(Bytes(check), check.size()), 0xCBF43926u);
}

TEST(MonitorProtocol, FramesReadBackFedWholeOrByteByByte) {
  const std::string stream = monitor::EncodeFrame(MessageType::kHello, monitor::EncodeHello(monitor::HelloMode::kWatch)) +
                             monitor::EncodeFrame(MessageType::kBell, "") +
                             monitor::EncodeFrame(MessageType::kNote, std::string(200, 'x'));
  // One byte at a time cuts inside each header field; seven makes the cuts fall at shifting places
  // in the frames. The last piece is usually shorter, hence the min below.
  for (size_t piece : {stream.size(), size_t{1}, size_t{7}}) {
    FrameReader reader;
    std::vector<Message> got;
    FrameReader::Result last = FrameReader::Result::kNeedMore;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Feed(Bytes(stream) + at, std::min(piece, stream.size() - at));
      for (const Message& m : ReadAll(reader, &last)) got.push_back(m);
      // Running out of bytes, in mid-frame or exactly at a frame's end, must read as kNeedMore and
      // not as an error.
      ASSERT_EQ(last, FrameReader::Result::kNeedMore) << "piece " << piece;
    }
    ASSERT_EQ(got.size(), 3u) << "piece " << piece;
    EXPECT_EQ(got[0].type, MessageType::kHello);
    EXPECT_EQ(got[1].type, MessageType::kBell);
    EXPECT_EQ(got[1].payload, "");
    EXPECT_EQ(got[2].payload, std::string(200, 'x'));
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

struct BadStream {
  const char* name;
  std::string bytes;
  bool other_version;
};

// The altered cases start from one valid key frame and spoil a single field, so that each refusal
// has one cause. The offsets used are 2 for the version, 3 for the type, 4 and 5 for the length
// and 6 for the first payload byte.
std::vector<BadStream> BadStreams() {
  const std::string good = monitor::EncodeFrame(MessageType::kKey, monitor::EncodeKey(0x1C0D));
  std::string wrong_check = good;
  wrong_check[6] ^= 1;   // a payload byte
  std::string version = good;
  version[2] = static_cast<char>(monitor::kVersion + 1);
  std::string type = good;
  type[3] = 99;
  // The length is sent low byte first: 0x01, 0x20 is 0x2001, or 8193. Nothing follows it, so the
  // refusal has to come from the header alone, without waiting for a payload.
  std::string too_long = good.substr(0, 4) + std::string("\x01\x20", 2);   // 8193
  return {
      {"NotOurMagic", "GET / HTTP/1.0\r\n", false},
      {"SecondMagicByte", "LX", false},
      {"AnotherVersion", version, true},
      {"UnknownType", type, false},
      {"PayloadTooLong", too_long, false},
      {"WrongCheck", wrong_check, false},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadStream. Failures then show the case name in place of raw bytes.
void PrintTo(const BadStream& s, std::ostream* os) { *os << s.name; }

class MonitorBadStream : public ::testing::TestWithParam<BadStream> {};

TEST_P(MonitorBadStream, IsRefusedForGood) {
  FrameReader reader;
  reader.Feed(Bytes(GetParam().bytes), GetParam().bytes.size());
  Message m;
  EXPECT_EQ(reader.Next(&m), FrameReader::Result::kBroken);
  EXPECT_FALSE(reader.Error().empty());
  EXPECT_EQ(reader.OtherVersion(), GetParam().other_version);
  // A good frame after it changes nothing: the stream is not to be trusted.
  const std::string good = monitor::EncodeFrame(MessageType::kBell, "");
  reader.Feed(Bytes(good), good.size());
  EXPECT_EQ(reader.Next(&m), FrameReader::Result::kBroken);
  // Bytes fed after the break are not kept, so a peer that goes on sending cannot make the buffer
  // grow.
  EXPECT_EQ(reader.Buffered(), 0u);
}

// GoogleTest accepts only letters, digits and underscores in these names, which is why the case
// names have no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorBadStream, ::testing::ValuesIn(BadStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

// A door's words, as its main() hands them to the monitor.
const ActivityWords kWords{{"main menu", "listing", "download running", "page"}, "page"};

TEST(MonitorProtocol, InfoReadsBackAndControlBytesAreTamed) {
  NodeReport r;
  r.node = 12;
  r.caller = "JOHN\x1b[2J SMITH";
  r.speed = "38400";
  r.minutes_left = -3;
  r.activity = "download running";
  // ESC and BEL each become one space, so the length is unchanged: 9 + 6 + 150 = 165 characters
  // come back uncut.
  r.board = "/srv/bbs/\x1b]0;x\x07" + std::string(150, 'b');  // longer than a caller's name
  NodeReport back;
  ASSERT_TRUE(monitor::DecodeInfo(monitor::EncodeInfo(r, kWords), kWords, &back));
  EXPECT_EQ(back.board, "/srv/bbs/ ]0;x " + std::string(150, 'b'));
  EXPECT_EQ(back.node, 12);
  EXPECT_EQ(back.caller, "JOHN [2J SMITH");   // no escape reaches a watcher's terminal
  EXPECT_EQ(back.speed, "38400");
  EXPECT_EQ(back.minutes_left, -3);
  EXPECT_EQ(back.activity, "download running");
}

TEST(MonitorProtocol, AnActivityGoesAsItsPlaceAmongTheDoorsWords) {
  NodeReport r;
  r.activity = "download running";
  // Byte 6 of the payload is the index into kWords.words, counted from 0, so "download running" is
  // 2. Both ends therefore need the same list in the same order.
  EXPECT_EQ(monitor::EncodeInfo(r, kWords)[6], 2);
  r.activity = "";  // before the door has named one: the first word
  EXPECT_EQ(monitor::EncodeInfo(r, kWords)[6], 0);
  NodeReport back;
  ASSERT_TRUE(monitor::DecodeInfo(monitor::EncodeInfo(r, kWords), kWords, &back));
  EXPECT_EQ(back.activity, "main menu");
}

TEST(MonitorProtocol, PayloadsThatAreNotWhatEncodeMakesAreRefused) {
  NodeReport r;
  r.caller = "ANN";
  r.speed = "Local";
  const std::string info = monitor::EncodeInfo(r, kWords);
  std::string bad_activity = info;
  // With four words the valid indexes are 0 to 3, so 4 is the first one out of range.
  bad_activity[6] = static_cast<char>(kWords.words.size());
  std::string long_field = info;
  long_field[7] = 100;   // the speed's length runs past the end
  std::string control = info;
  // Byte 7 is the length of the speed and byte 8 its first character, so this turns the "L" of
  // "Local" into a BEL. EncodeInfo would have blanked it, so DecodeInfo refuses it instead of
  // repairing it.
  control[8] = '\x07';

  NodeReport out;
  out.caller = "unchanged";
  // The last two are one byte too many and a cut just before the activity byte.
  for (const std::string& bad : {bad_activity, long_field, control, info + "x", info.substr(0, 6)}) {
    EXPECT_FALSE(monitor::DecodeInfo(bad, kWords, &out));
    // A refused payload must leave the caller's report untouched, not half filled.
    EXPECT_EQ(out.caller, "unchanged");
  }

  monitor::ScreenImage image;
  const std::string screen = monitor::EncodeScreen(image);
  std::string bad_row = screen;
  // Bytes 0 and 1 hold the cursor's row and column. The screen is 25 by 80, so 25 and 80 are each
  // one past the last valid value.
  bad_row[0] = 25;
  std::string bad_col = screen;
  bad_col[1] = 80;
  for (const std::string& bad : {bad_row, bad_col, screen.substr(1), screen + "x"})
    EXPECT_FALSE(monitor::DecodeScreen(bad, &image));

  monitor::HelloMode mode;
  EXPECT_FALSE(monitor::DecodeHello(std::string(1, '\x03'), &mode));
  EXPECT_FALSE(monitor::DecodeHello("", &mode));
  uint16_t word;
  EXPECT_FALSE(monitor::DecodeKey("x", &word));
  std::string text;
  EXPECT_FALSE(monitor::DecodeText("bell\x07", &text));
  EXPECT_FALSE(monitor::DecodeText(std::string(monitor::kMaxText + 1, 'x'), &text));
}

TEST(MonitorProtocol, ScreenReadsBackCellForCell) {
  TextScreen screen;
  screen.cell[0][0] = Cell{0xB0, 0x1E};
  // The first and last cells are used because a slip in the cell order or count would show at the
  // corners.
  screen.cell[24][79] = Cell{'Z', 0x70};
  screen.row = 22;
  screen.col = 5;
  // Bit 0x2000 in the BIOS cursor shape hides the cursor; the image carries only that fact, as
  // cursor_hidden.
  screen.cursor_type = 0x2000;
  monitor::ScreenImage back;
  ASSERT_TRUE(monitor::DecodeScreen(monitor::EncodeScreen(monitor::ImageOf(screen)), &back));
  EXPECT_EQ(back.cell[0][0].ch, 0xB0);
  EXPECT_EQ(back.cell[0][0].attr, 0x1E);
  EXPECT_EQ(back.cell[24][79].ch, 'Z');
  EXPECT_EQ(back.cell[24][79].attr, 0x70);
  EXPECT_EQ(back.row, 22);
  EXPECT_EQ(back.col, 5);
  EXPECT_TRUE(back.cursor_hidden);
  // A whole screen fits one frame.
  EXPECT_LE(monitor::EncodeScreen(back).size(), monitor::kMaxPayload);
}

}  // namespace

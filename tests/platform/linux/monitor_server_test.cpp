// The door's side of the monitor over a real socket: its folder and modes,
// one door per node, stale sockets, and watchers that list, look, type, send
// garbage or stop reading.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/factories.h"
#include "platform/linux/monitor_folder.h"
#include "platform/monitor_protocol.h"
#include "platform/pc/key_decoder.h"
#include "platform/pc/text_screen.h"
#include "tests/every_record.h"

namespace {

// A door's words for what its caller is doing.
const ActivityWords kWords{{"main menu", "listing", "page"}, "page"};

using monitor::FrameReader;
using monitor::Message;
using monitor::MessageType;

class MonitorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lumo-monitor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    config.monitor_dir = root + "/mon";
    config.board = "/srv/bbs/main";
    ResetEveryRecord();
  }
  void TearDown() override {
    for (int fd : fds) close(fd);
    // The door keeps its server for the whole run; a test hands it back.
    for (auto& p : servers) {
      p.monitor->Close();
      delete p.monitor;
    }
    std::filesystem::remove_all(root);
  }

  MonitorParts& Server(int node = 3) {
    servers.push_back(NewMonitorServer(config, kWords, hello_wait));
    std::string error;
    EXPECT_EQ(servers.back().monitor->Listen(node, &error), Monitor::Start::kListening) << error;
    return servers.back();
  }

  std::string BoardDir() const { return config.monitor_dir + "/" + BoardPlace(config.board); }
  std::string SocketPath(int node = 3) const { return NodeSocketPath(BoardDir(), node); }

  int Connect(int node = 3) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, SocketPath(node).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    fds.push_back(fd);
    return fd;
  }

  // MSG_NOSIGNAL: a door that has already closed this connection must fail
  // the check, not kill the test binary with SIGPIPE.
  static ssize_t SendFrame(int fd, MessageType type, const std::string& payload) {
    const std::string frame = monitor::EncodeFrame(type, payload);
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }

  static void Send(int fd, MessageType type, const std::string& payload) {
    const std::string frame = monitor::EncodeFrame(type, payload);
    ASSERT_EQ(SendFrame(fd, type, payload), static_cast<ssize_t>(frame.size()));
  }

  // The hello may meet a door that refused the terminal and closed at once;
  // what the door said is then read from the socket all the same.
  int Watch(monitor::HelloMode mode = monitor::HelloMode::kWatch, int node = 3) {
    const int fd = Connect(node);
    SendFrame(fd, MessageType::kHello, monitor::EncodeHello(mode));
    return fd;
  }

  // The door's thread between two polls: what the idle wait does when the
  // monitor's descriptor turns readable.
  static void DoorWaits(Monitor* m, int timeout_ms = 2000) {
    pollfd p{m->WakeFd(), POLLIN, 0};
    if (poll(&p, 1, timeout_ms) > 0) m->ClearWake();
  }

  // The next message from the door of the given type (others skipped), or
  // false when the door closed or went quiet.
  static bool Expect(int fd, FrameReader& reader, MessageType type, Message* out,
                     int timeout_ms = 2000) {
    for (;;) {
      FrameReader::Result r;
      while ((r = reader.Next(out)) == FrameReader::Result::kMessage)
        if (out->type == type) return true;
      if (r == FrameReader::Result::kBroken) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return false;
      uint8_t buf[65536];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      reader.Feed(buf, static_cast<size_t>(n));
    }
  }

  static bool Closed(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    char c;
    for (;;) {
      const ssize_t n = read(fd, &c, 1);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN;
    }
  }

  std::string root;
  HostConfig config;
  std::chrono::milliseconds hello_wait = kMonitorHelloWait;
  std::vector<MonitorParts> servers;
  std::vector<int> fds;
};

TEST_F(MonitorServerTest, FolderAndSocketTakeTheGroupsModesAndTheSocketGoesAtTheEnd) {
  MonitorParts& s = Server();
  struct stat st {};
  for (const std::string& dir : {config.monitor_dir, BoardDir()}) {
    ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0770u) << dir;
  }
  ASSERT_EQ(lstat(SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  s.monitor->Close();
  EXPECT_NE(lstat(SocketPath().c_str(), &st), 0);
}

TEST_F(MonitorServerTest, SecondDoorForTheSameNodeIsRefusedAnotherNodeIsNot) {
  Server(3);
  MonitorParts second = NewMonitorServer(config, kWords);
  std::string error;
  EXPECT_EQ(second.monitor->Listen(3, &error), Monitor::Start::kNodeRunning);
  EXPECT_EQ(error, "node 3 is running already (" + SocketPath(3) + ")");
  EXPECT_EQ(second.monitor->Listen(4, &error), Monitor::Start::kListening) << error;
  servers.push_back(second);
}

TEST_F(MonitorServerTest, NodesOfTwoBoardsWithOneNumberListenSideBySide) {
  Server(3);
  const std::string first_socket = SocketPath(3);
  config.board = "/srv/test-bbs/main";
  Server(3);
  EXPECT_NE(SocketPath(3), first_socket);
  for (const std::string& board : {std::string("/srv/bbs/main"), config.board}) {
    config.board = board;
    const int fd = Watch(monitor::HelloMode::kList);
    FrameReader reader;
    Message m;
    NodeReport got;
    ASSERT_TRUE(Expect(fd, reader, MessageType::kInfo, &m));
    ASSERT_TRUE(monitor::DecodeInfo(m.payload, kWords, &got));
    EXPECT_EQ(got.board, board);  // each door names its own board
  }
}

TEST_F(MonitorServerTest, BoardPlaceIsShortSafeAndTellsBoardsApart) {
  struct Case {
    std::string board, place_starts;
  };
  const std::vector<Case> cases = {
      {"/srv/bbs/lumodisk", "lumodisk-"},
      {"/srv/bbs/lumodisk/", "lumodisk-"},
      {"Main BBS", "Main_BBS-"},
      {"/", "b-"},
      {"", "b-"},
      {"/x/..", "b..-"},
      {"/srv/" + std::string(100, 'n'), std::string(24, 'n') + "-"},
  };
  for (const Case& c : cases) {
    const std::string place = BoardPlace(c.board);
    EXPECT_EQ(place.rfind(c.place_starts, 0), 0u) << c.board << " -> " << place;
    EXPECT_EQ(place.size(), c.place_starts.size() + 8) << c.board;
    EXPECT_EQ(place.find('/'), std::string::npos);
  }
  EXPECT_NE(BoardPlace("/srv/a/lumodisk"), BoardPlace("/srv/b/lumodisk"));
  EXPECT_EQ(BoardPlace("/srv/a/lumodisk"), BoardPlace("/srv/a/lumodisk"));
}

TEST_F(MonitorServerTest, ConnectionThatSaysNoHelloIsClosedOneThatDoesStays) {
  hello_wait = std::chrono::milliseconds(100);
  Server();
  const int silent = Connect();
  const int watcher = Watch(monitor::HelloMode::kLook);
  EXPECT_TRUE(Closed(silent));
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(watcher, reader, MessageType::kInfo, &m));
  pollfd p{watcher, POLLIN, 0};
  // Nothing more: a frame (the screen) or the end would both make it readable.
  while (poll(&p, 1, 300) > 0 && Expect(watcher, reader, MessageType::kScreen, &m, 300)) {}
  char c;
  EXPECT_EQ(recv(watcher, &c, 1, MSG_DONTWAIT), -1);  // open, with nothing waiting
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(MonitorServerTest, LockFileThatIsALinkIsRefusedAndNothingIsLeftListening) {
  std::filesystem::create_directories(BoardDir());
  chmod(config.monitor_dir.c_str(), 0770);
  chmod(BoardDir().c_str(), 0770);
  const std::string target = root + "/elsewhere";
  std::filesystem::create_symlink(target, NodeLockPath(BoardDir(), 3));
  MonitorParts s = NewMonitorServer(config, kWords);
  std::string error;
  EXPECT_EQ(s.monitor->Listen(3, &error), Monitor::Start::kNoPlace);
  EXPECT_EQ(error, NodeLockPath(BoardDir(), 3) + ": a link: refused");
  EXPECT_FALSE(std::filesystem::exists(target));  // not created through the link
  struct stat st {};
  EXPECT_NE(lstat(SocketPath().c_str(), &st), 0);
  EXPECT_EQ(s.monitor->WakeFd(), -1);
  delete s.monitor;
}

TEST_F(MonitorServerTest, SocketLeftByAKilledDoorIsReplaced) {
  std::filesystem::create_directories(BoardDir());
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, SocketPath().c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(stale);   // the socket file stays, with nobody listening
  MonitorParts& s = Server();
  NodeReport r;
  r.node = 3;
  r.caller = "ANN";
  s.monitor->Report(r);
  const int fd = Watch(monitor::HelloMode::kList);
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(fd, reader, MessageType::kInfo, &m));
}

TEST_F(MonitorServerTest, FolderThatOthersCouldTamperWithIsRefused) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"anybody writes", 0777, getuid(), "anybody may write in the folder"},
      {"another user's", 0770, getuid() + 4242, "the folder belongs to another user"},
  };
  for (const Case& c : cases) {
    if (c.owner != getuid() && getuid() != 0) continue;   // only root can give it away
    const std::string dir = root + "/" + c.what;
    std::filesystem::create_directory(dir);
    chmod(dir.c_str(), c.mode);
    if (c.owner != getuid()) {
      ASSERT_EQ(chown(dir.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    EXPECT_EQ(PrepareMonitorFolder(dir), c.why) << c.what;
    HostConfig cfg;
    cfg.monitor_dir = dir;
    MonitorParts s = NewMonitorServer(cfg, kWords);
    std::string error;
    EXPECT_EQ(s.monitor->Listen(3, &error), Monitor::Start::kNoPlace);
    EXPECT_EQ(error, "no folder for the monitor (" + dir + ": " + c.why + ")");
    delete s.monitor;
  }
  const std::string link = root + "/link";
  std::filesystem::create_directory_symlink(root, link);
  EXPECT_EQ(PrepareMonitorFolder(link), "a link, not a folder: refused");
}

TEST_F(MonitorServerTest, ListingGetsTheNodesDetailsAndIsClosed) {
  MonitorParts& s = Server();
  NodeReport r;
  r.node = 3;
  r.caller = "JOHN SMITH";
  r.speed = "2400";
  r.minutes_left = 57;
  r.activity = "listing";
  s.monitor->Report(r);
  const int fd = Watch(monitor::HelloMode::kList);
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(fd, reader, MessageType::kInfo, &m));
  NodeReport got;
  ASSERT_TRUE(monitor::DecodeInfo(m.payload, kWords, &got));
  r.board = config.board;  // the monitor names the board
  EXPECT_EQ(got, r);
  EXPECT_TRUE(Closed(fd));
}

TEST_F(MonitorServerTest, WatcherGetsTheScreenAndTheDoorTakesItsKeysButNotF5) {
  MonitorParts& s = Server();
  Screen.cell[0][0].ch = 'M';
  const int fd = Watch();
  DoorWaits(s.monitor);   // the newcomer asked for a whole screen
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(fd, reader, MessageType::kScreen, &m));
  monitor::ScreenImage image;
  ASSERT_TRUE(monitor::DecodeScreen(m.payload, &image));
  EXPECT_EQ(image.cell[0][0].ch, 'M');

  Send(fd, MessageType::kKey, monitor::EncodeKey(bios_key::kF5));
  Send(fd, MessageType::kKey, monitor::EncodeKey(bios_key::kEnd));
  Send(fd, MessageType::kKey, monitor::EncodeKey('y'));
  ASSERT_TRUE(Expect(fd, reader, MessageType::kNote, &m));
  EXPECT_EQ(m.payload, "F5 (the shell) does not work from a monitor");
  // The note says only that the first F5 was read; the keys after it may
  // still be on their way.  A second F5's note comes once they are queued.
  Send(fd, MessageType::kKey, monitor::EncodeKey(bios_key::kF5));
  ASSERT_TRUE(Expect(fd, reader, MessageType::kNote, &m));
  EXPECT_EQ(m.payload, "F5 (the shell) does not work from a monitor");
  DoorWaits(s.monitor);
  EXPECT_EQ(s.keyboard->KeyWaiting(), bios_key::kEnd);
  EXPECT_EQ(s.keyboard->ReadKey(), bios_key::kEnd);
  EXPECT_EQ(s.keyboard->ReadKey(), 'y');
  EXPECT_EQ(s.keyboard->KeyWaiting(), 0);

  // The door's bell reaches the watcher.
  s.display->Bell();
  ASSERT_TRUE(Expect(fd, reader, MessageType::kBell, &m));
}

TEST_F(MonitorServerTest, LookingWatcherSendsNoKeys) {
  MonitorParts& s = Server();
  const int fd = Watch(monitor::HelloMode::kLook);
  DoorWaits(s.monitor);
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(fd, reader, MessageType::kScreen, &m));
  Send(fd, MessageType::kKey, monitor::EncodeKey(bios_key::kF8));
  // A later watcher's key shows the first one's has been read and dropped.
  const int typing = Watch();
  Send(typing, MessageType::kKey, monitor::EncodeKey('x'));
  DoorWaits(s.monitor);
  while (s.keyboard->KeyWaiting() == 0) DoorWaits(s.monitor);
  EXPECT_EQ(s.keyboard->ReadKey(), 'x');
  EXPECT_EQ(s.keyboard->KeyWaiting(), 0);
}

TEST_F(MonitorServerTest, GarbageClosesThatWatcherOnlyAnotherVersionIsToldWhy) {
  MonitorParts& s = Server();
  const int good = Watch();
  DoorWaits(s.monitor);
  const int garbage = Connect();
  ASSERT_EQ(write(garbage, "GET / HTTP/1.0\r\n\r\n", 18), 18);
  EXPECT_TRUE(Closed(garbage));
  const int keys_first = Connect();   // keys before the hello
  Send(keys_first, MessageType::kKey, monitor::EncodeKey('x'));
  EXPECT_TRUE(Closed(keys_first));

  std::string other = monitor::EncodeFrame(MessageType::kHello, monitor::EncodeHello(monitor::HelloMode::kWatch));
  other[2] = 9;
  const int newer = Connect();
  ASSERT_EQ(write(newer, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(newer, reader, MessageType::kRefused, &m));
  EXPECT_EQ(m.payload,
            "monitor protocol version 9, this door speaks " + std::to_string(monitor::kVersion));

  // The first watcher is still served.
  Screen.cell[1][1].ch = 'Q';
  s.display->ScreenChanged();
  s.display->Flush();
  FrameReader good_reader;
  monitor::ScreenImage image;
  bool seen = false;
  while (!seen && Expect(good, good_reader, MessageType::kScreen, &m, 500))
    seen = monitor::DecodeScreen(m.payload, &image) && image.cell[1][1].ch == 'Q';
  EXPECT_TRUE(seen);
}

TEST_F(MonitorServerTest, OneTerminalTooManyIsToldWhyAndTheOthersAreServed) {
  Server();
  std::vector<int> watchers;
  for (int i = 0; i < 32; ++i) watchers.push_back(Watch());
  // The node's details come to every one of them: all 32 are the door's.
  for (int fd : watchers) {
    FrameReader reader;
    Message m;
    ASSERT_TRUE(Expect(fd, reader, MessageType::kInfo, &m));
  }
  const int extra = Watch();
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(extra, reader, MessageType::kRefused, &m));
  EXPECT_EQ(m.payload, "32 terminals are connected to this node already");
  EXPECT_TRUE(Closed(extra));
  // One goes; a newcomer takes its place.
  close(watchers.back());
  fds.erase(std::find(fds.begin(), fds.end(), watchers.back()));
  watchers.pop_back();
  bool served = false;
  for (int tries = 0; tries < 50 && !served; ++tries) {
    const int next = Watch();
    FrameReader r;
    Message first;
    served = Expect(next, r, MessageType::kInfo, &first, 200);
    if (!served) usleep(20000);
  }
  EXPECT_TRUE(served);
}

TEST_F(MonitorServerTest, WatcherThatStopsReadingMissesFramesAndGetsTheNewestWhole) {
  MonitorParts& s = Server();
  const int fd = Watch();
  DoorWaits(s.monitor);
  // Far more than the socket holds, while the watcher reads nothing: the
  // door goes on at once each time.
  for (int i = 0; i < 2000; ++i) {
    const std::string text = std::to_string(i);
    for (size_t c = 0; c < text.size(); ++c) Screen.cell[0][c].ch = static_cast<uint8_t>(text[c]);
    s.display->ScreenChanged();
    s.display->Flush();
  }
  FrameReader reader;
  Message m;
  monitor::ScreenImage last;
  int frames = 0;
  while (Expect(fd, reader, MessageType::kScreen, &m, 500)) {
    ASSERT_TRUE(monitor::DecodeScreen(m.payload, &last));
    ++frames;
  }
  EXPECT_LT(frames, 2000);
  std::string shown;
  for (int c = 0; c < 4; ++c) shown += static_cast<char>(last.cell[0][c].ch);
  EXPECT_EQ(shown, "1999");
}

TEST_F(MonitorServerTest, NobodyWatchingTheDoorPublishesNothing) {
  MonitorParts& s = Server();
  Screen.cell[0][0].ch = 'A';
  s.display->ScreenChanged();
  s.display->Flush();
  // A watcher that comes later gets the screen as it is then, not a copy
  // the door made for nobody.
  Screen.cell[0][0].ch = 'B';
  const int fd = Watch();
  DoorWaits(s.monitor);
  FrameReader reader;
  Message m;
  ASSERT_TRUE(Expect(fd, reader, MessageType::kScreen, &m));
  monitor::ScreenImage image;
  ASSERT_TRUE(monitor::DecodeScreen(m.payload, &image));
  EXPECT_EQ(image.cell[0][0].ch, 'B');
}

TEST(SharedConsole, MergedKeyboardGivesTheLocalKeyFirst) {
  struct Queue final : Keyboard {
    std::vector<uint16_t> keys;
    uint16_t KeyWaiting() override { return keys.empty() ? 0 : keys.front(); }
    uint16_t ReadKey() override {
      if (keys.empty()) return 0;
      const uint16_t k = keys.front();
      keys.erase(keys.begin());
      return k;
    }
  } local, watchers;
  std::unique_ptr<Keyboard> merged(NewMergedKeyboard(&local, &watchers));
  watchers.keys = {'w'};
  local.keys = {'l'};
  EXPECT_EQ(merged->KeyWaiting(), 'l');
  EXPECT_EQ(merged->ReadKey(), 'l');
  EXPECT_EQ(merged->KeyWaiting(), 'w');
  EXPECT_EQ(merged->ReadKey(), 'w');
  EXPECT_EQ(merged->KeyWaiting(), 0);
}

}  // namespace

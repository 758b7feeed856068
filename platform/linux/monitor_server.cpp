// The door's side of the sysop's monitor: a Unix-domain socket per node that
// any number of watchers attach to.
//
// A thread of its own accepts watchers, reads their keys and writes them
// frames, all without blocking; the door's thread only hands it a copy of
// the screen model, at most about 60 times a second and only while someone
// watches.  Every Screen message is the whole screen: a watcher that falls
// behind is simply not sent the frames it has no room for, and gets the
// newest whole screen once it reads again.  Nobody watching costs the door
// one atomic load per screen change.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/factories.h"
#include "platform/linux/monitor_folder.h"
#include "platform/monitor_protocol.h"
#include "platform/pc/key_decoder.h"
#include "platform/pc/text_screen.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using monitor::Message;
using monitor::MessageType;

constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// Watchers and node lists at once: enough for every sysop of a board, and a
// bound on what a runaway script in the sysop's group can make the door hold.
constexpr size_t kMaxClients = 32;
constexpr size_t kMaxQueuedKeys = 256;
// What the kernel may hold for one watcher: a few whole screens (each about
// 4 KB).  A watcher that stops reading then finds little that is old when
// it reads again; the default (some 200 KB, fifty screens) would have it
// draw a second of the past before the present.
constexpr int kWatcherSendBuffer = 16 * 1024;
// F5 is the shell on the door's own terminal: nothing a watcher could use.
constexpr uint16_t kF5Word = bios_key::kF5;
constexpr char kF5Note[] = "F5 (the shell) does not work from a monitor";

void Poke(int fd) {
  const char byte = 'm';
  [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
}

void Drain(int fd) {
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

class MonitorServer;

// The screen as watchers get it.
class MonitorScreen final : public Display {
 public:
  explicit MonitorScreen(MonitorServer* server) : server_(server) {}
  void ScreenChanged() override;
  void Flush() override;
  void Bell() override;
  // The watchers' terminals are their own: a shell on the door's terminal
  // neither hands them back nor takes them.
  void Suspend() override {}
  void Resume() override {}

 private:
  MonitorServer* server_;
};

// The watchers' keys, in the order they came.
class MonitorKeys final : public Keyboard {
 public:
  explicit MonitorKeys(MonitorServer* server) : server_(server) {}
  uint16_t KeyWaiting() override;
  uint16_t ReadKey() override;

 private:
  MonitorServer* server_;
};

struct Client {
  enum class State { kNew, kWatching, kLooking, kListing };
  int fd = -1;
  State state = State::kNew;
  SteadyClock::time_point hello_by{};  // kNew: closed unless it has said hello by then
  monitor::FrameReader reader;
  std::string out;          // what is left of the message being written
  size_t out_at = 0;
  uint64_t screen_seen = 0;
  uint64_t info_seen = 0;
  uint64_t bells_seen = 0;
  std::deque<std::string> notes;
  std::string refusal;
  bool close_after_out = false;
  bool dead = false;

  bool Watching() const { return state == State::kWatching || state == State::kLooking; }
};

class MonitorServer final : public Monitor {
 public:
  MonitorServer(const HostConfig& config, ActivityWords words, std::chrono::milliseconds hello_wait)
      : words_(std::move(words)),
        folders_(MonitorFolders(config)),
        board_(config.board),
        place_(BoardPlace(config.board)),
        hello_wait_(hello_wait),
        screen_(this),
        keys_(this) {
    report_.board = board_;
    report_.activity = Known(report_.activity);
  }

  ~MonitorServer() override { Close(); }

  Display* ScreenFacet() { return &screen_; }
  Keyboard* KeyFacet() { return &keys_; }

  Start Listen(int node, std::string* error) override {
    if (listen_fd_ >= 0) return Start::kListening;
    std::string dir;
    if (!ChoosePlace(&dir, error)) return Start::kNoPlace;
    const std::string path = NodeSocketPath(dir, node);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return Fail(error, path + ": the name is too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    // The lock says who is the node: it goes with the process however that
    // ends, so a killed door leaves nothing that keeps the next one out.
    const std::string lock_path = NodeLockPath(dir, node);
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (lock_fd_ < 0) {
      // Others of the sysop's group may write here: a link is not followed.
      if (errno == ELOOP) return Fail(error, lock_path + ": a link: refused");
      return Fail(error, lock_path + ": " + std::strerror(errno));
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      close(lock_fd_);
      lock_fd_ = -1;
      if (err != EWOULDBLOCK) return Fail(error, lock_path + ": " + std::strerror(err));
      *error = "node " + std::to_string(node) + " is running already (" + path + ")";
      return Start::kNodeRunning;
    }
    // A socket left by a door that was killed: ours now.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) return Fail(error, path + ": in the way, and not a socket");
      unlink(path.c_str());
    }
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return Fail(error, std::string("socket: ") + std::strerror(errno));
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path.c_str(), 0660) != 0 || listen(listen_fd_, 8) != 0) {
      const std::string why_not = path + ": " + std::strerror(errno);
      close(listen_fd_);
      listen_fd_ = -1;
      return Fail(error, why_not);
    }
    socket_path_ = path;
    if (pipe2(server_wake_, O_CLOEXEC | O_NONBLOCK) != 0 ||
        pipe2(door_wake_, O_CLOEXEC | O_NONBLOCK) != 0)
      return Fail(error, std::string("pipe: ") + std::strerror(errno));
    thread_ = std::thread([this] { Serve(); });
    return Start::kListening;
  }

  void Report(const NodeReport& report) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      NodeReport named = report;
      named.board = board_;
      // As the wire carries it: a report before the door has named what
      // the caller does is the same as one with the first word.
      named.activity = Known(named.activity);
      if (named == report_) return;
      report_ = named;
      ++report_seq_;
    }
    WakeServer();
  }

  int WakeFd() const override { return door_wake_[0]; }

  void ClearWake() override {
    if (door_wake_[0] >= 0) Drain(door_wake_[0]);
    if (snapshot_wanted_.load()) Publish();
  }

  void Close() override {
    if (thread_.joinable()) {
      stop_.store(true);
      WakeServer();
      thread_.join();
    }
    for (Client& c : clients_) close(c.fd);
    clients_.clear();
    watchers_.store(0);
    if (listen_fd_ >= 0) {
      close(listen_fd_);
      listen_fd_ = -1;
      unlink(socket_path_.c_str());
    }
    for (int* pair : {server_wake_, door_wake_})
      for (int i = 0; i < 2; ++i)
        if (pair[i] >= 0) {
          close(pair[i]);
          pair[i] = -1;
        }
    if (lock_fd_ >= 0) {
      close(lock_fd_);
      lock_fd_ = -1;
    }
  }

  // --- the door's thread ---
  void ScreenChanged() {
    if (watchers_.load(std::memory_order_relaxed) == 0) return;
    dirty_ = true;
    const auto now = SteadyClock::now();
    if (now - last_publish_ < kFrameInterval) return;
    Publish(now);
  }

  void Flush() {
    if (watchers_.load(std::memory_order_relaxed) == 0) return;
    if (dirty_ || snapshot_wanted_.load()) Publish();
  }

  void Bell() {
    if (watchers_.load(std::memory_order_relaxed) == 0) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++bell_seq_;
    }
    WakeServer();
  }

  uint16_t KeyWaiting() {
    if (!has_keys_.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(mu_);
    return keys_queue_.empty() ? 0 : keys_queue_.front();
  }

  uint16_t ReadKey() {
    std::lock_guard<std::mutex> lock(mu_);
    if (keys_queue_.empty()) return 0;
    const uint16_t word = keys_queue_.front();
    keys_queue_.pop_front();
    has_keys_.store(!keys_queue_.empty(), std::memory_order_release);
    return word;
  }

 private:
  // Whatever keeps the door from listening once it has a folder leaves the
  // call to go on without the monitor; nothing is left half made.
  Start Fail(std::string* error, const std::string& why) {
    *error = why;
    Close();
    return Start::kNoPlace;
  }

  // The first monitor folder that may be used, and the board's folder in it;
  // false with every folder passed over and why in *error.
  bool ChoosePlace(std::string* dir, std::string* error) {
    std::string passed;
    for (const std::string& candidate : folders_) {
      std::string why = PrepareMonitorFolder(candidate);
      const std::string board_dir = candidate + "/" + place_;
      if (why.empty()) why = PrepareMonitorFolder(board_dir);
      if (why.empty()) {
        *dir = board_dir;
        return true;
      }
      passed += (passed.empty() ? "" : "; ") + candidate + ": " + why;
    }
    *error = "no folder for the monitor (" + passed + ")";
    return false;
  }

  void WakeServer() {
    if (server_wake_[1] >= 0) Poke(server_wake_[1]);
  }

  void WakeDoor() {
    if (door_wake_[1] >= 0) Poke(door_wake_[1]);
  }

  void Publish(SteadyClock::time_point now = SteadyClock::now()) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      image_ = monitor::ImageOf(Screen);
      ++image_seq_;
    }
    dirty_ = false;
    snapshot_wanted_.store(false);
    last_publish_ = now;
    WakeServer();
  }

  // --- the server's thread ---
  void Serve() {
    std::vector<pollfd> fds;
    while (!stop_.load()) {
      fds.clear();
      fds.push_back({server_wake_[0], POLLIN, 0});
      fds.push_back({listen_fd_, POLLIN, 0});
      for (const Client& c : clients_)
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out_at < c.out.size() ? POLLOUT : 0)), 0});
      if (poll(fds.data(), fds.size(), HelloTimeoutMs()) < 0 && errno != EINTR) break;
      if (stop_.load()) break;
      CloseSilent();
      if (fds[0].revents) Drain(server_wake_[0]);
      if (fds[1].revents) Accept();
      for (size_t i = 0; i < clients_.size() && i + 2 < fds.size(); ++i) {
        if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(clients_[i]);
      }
      for (Client& c : clients_) SendTo(c);
      DropDead();
    }
  }

  // Until the first connection that has not said hello runs out of time.
  int HelloTimeoutMs() const {
    auto first = SteadyClock::time_point::max();
    for (const Client& c : clients_)
      if (c.state == Client::State::kNew && !c.dead) first = std::min(first, c.hello_by);
    if (first == SteadyClock::time_point::max()) return -1;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(first - SteadyClock::now()).count();
    return static_cast<int>(std::max<long long>(0, ms) + 1);
  }

  // A connection that says nothing would hold one of the places for ever.
  void CloseSilent() {
    const auto now = SteadyClock::now();
    for (Client& c : clients_)
      if (c.state == Client::State::kNew && now >= c.hello_by) c.dead = true;
  }

  void Accept() {
    for (;;) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      if (clients_.size() >= kMaxClients) {
        TurnAway(fd);
        continue;
      }
      // Linux doubles the figure for its own bookkeeping; not fatal if refused.
      const int size = kWatcherSendBuffer;
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      Client c;
      c.fd = fd;
      c.hello_by = SteadyClock::now() + hello_wait_;
      clients_.push_back(std::move(c));
    }
  }

  // One too many: told why in a frame (an empty socket has room for it), and
  // closed.
  static void TurnAway(int fd) {
    const std::string why =
        std::to_string(kMaxClients) + " terminals are connected to this node already";
    const std::string frame = monitor::EncodeFrame(MessageType::kRefused, monitor::EncodeText(why));
    [[maybe_unused]] ssize_t ignored =
        send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
  }

  void ReadFrom(Client& c) {
    uint8_t buf[4096];
    for (;;) {
      const ssize_t n = read(c.fd, buf, sizeof buf);
      if (n > 0) {
        c.reader.Feed(buf, static_cast<size_t>(n));
        Message m;
        monitor::FrameReader::Result r;
        while ((r = c.reader.Next(&m)) == monitor::FrameReader::Result::kMessage) Take(c, m);
        if (r == monitor::FrameReader::Result::kBroken) {
          // A watcher of another version is told why; garbage is just closed.
          if (c.reader.OtherVersion()) Refuse(c, c.reader.Error());
          else c.dead = true;
          return;
        }
        if (c.dead || c.close_after_out) return;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      c.dead = true;   // the watcher went away
      return;
    }
  }

  void Refuse(Client& c, const std::string& why) {
    c.refusal = why;
    c.close_after_out = true;
  }

  void Take(Client& c, const Message& m) {
    if (c.close_after_out) return;
    if (c.state == Client::State::kNew) {
      monitor::HelloMode mode;
      if (m.type != MessageType::kHello || !monitor::DecodeHello(m.payload, &mode)) {
        c.dead = true;
        return;
      }
      if (mode == monitor::HelloMode::kList) {
        c.state = Client::State::kListing;
        c.close_after_out = true;   // after the node's details
        return;
      }
      c.state = mode == monitor::HelloMode::kWatch ? Client::State::kWatching
                                                    : Client::State::kLooking;
      watchers_.fetch_add(1);
      // A whole fresh screen for the newcomer, from the door's thread.
      snapshot_wanted_.store(true);
      WakeDoor();
      return;
    }
    uint16_t word = 0;
    if (m.type != MessageType::kKey || !monitor::DecodeKey(m.payload, &word)) {
      c.dead = true;   // only keys come after the hello
      return;
    }
    if (c.state != Client::State::kWatching) return;   // looking only
    if (word == kF5Word) {
      c.notes.emplace_back(kF5Note);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (keys_queue_.size() >= kMaxQueuedKeys) return;
      keys_queue_.push_back(word);
      has_keys_.store(true, std::memory_order_release);
    }
    WakeDoor();
  }

  // The next message for this watcher, when the last one has gone out.
  std::string Compose(Client& c) {
    if (!c.refusal.empty()) {
      std::string frame = monitor::EncodeFrame(MessageType::kRefused, monitor::EncodeText(c.refusal));
      c.refusal.clear();
      return frame;
    }
    if (c.state == Client::State::kNew) return std::string();
    std::lock_guard<std::mutex> lock(mu_);
    if (c.info_seen != report_seq_ + 1) {
      c.info_seen = report_seq_ + 1;
      return monitor::EncodeFrame(MessageType::kInfo, monitor::EncodeInfo(report_, words_));
    }
    if (!c.Watching()) return std::string();
    if (!c.notes.empty()) {
      std::string frame = monitor::EncodeFrame(MessageType::kNote, monitor::EncodeText(c.notes.front()));
      c.notes.pop_front();
      return frame;
    }
    if (c.bells_seen < bell_seq_) {
      c.bells_seen = bell_seq_;
      return monitor::EncodeFrame(MessageType::kBell, std::string());
    }
    if (c.screen_seen < image_seq_) {
      c.screen_seen = image_seq_;
      return monitor::EncodeFrame(MessageType::kScreen, monitor::EncodeScreen(image_));
    }
    return std::string();
  }

  void SendTo(Client& c) {
    while (!c.dead) {
      if (c.out_at == c.out.size()) {
        c.out = Compose(c);
        c.out_at = 0;
        if (c.out.empty()) {
          // A listing has had its details, a refused watcher its reason.
          if (c.close_after_out) c.dead = true;
          return;
        }
      }
      const ssize_t n = send(c.fd, c.out.data() + c.out_at, c.out.size() - c.out_at,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        c.out_at += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;   // it reads slowly: later
      c.dead = true;
    }
  }

  void DropDead() {
    for (size_t i = 0; i < clients_.size();) {
      if (!clients_[i].dead) {
        ++i;
        continue;
      }
      if (clients_[i].Watching()) watchers_.fetch_sub(1);
      close(clients_[i].fd);
      clients_.erase(clients_.begin() + static_cast<long>(i));
    }
  }

  // The word of a report's activity as the wire can carry it.
  std::string Known(const std::string& activity) const {
    const auto& w = words_.words;
    if (w.empty() || std::find(w.begin(), w.end(), activity) != w.end()) return activity;
    return w.front();
  }

  const ActivityWords words_;
  std::vector<std::string> folders_;
  std::string board_;
  std::string place_;
  std::chrono::milliseconds hello_wait_;
  MonitorScreen screen_;
  MonitorKeys keys_;
  std::string socket_path_;
  int listen_fd_ = -1;
  int lock_fd_ = -1;
  int server_wake_[2] = {-1, -1};
  int door_wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> watchers_{0};
  std::atomic<bool> snapshot_wanted_{false};
  std::atomic<bool> has_keys_{false};

  // The door's thread only.
  bool dirty_ = false;
  SteadyClock::time_point last_publish_{};

  // Shared, under mu_.
  std::mutex mu_;
  monitor::ScreenImage image_;
  uint64_t image_seq_ = 0;
  NodeReport report_;  // its activity one of words_
  uint64_t report_seq_ = 0;
  uint64_t bell_seq_ = 0;
  std::deque<uint16_t> keys_queue_;

  // The server's thread only.
  std::vector<Client> clients_;
};

void MonitorScreen::ScreenChanged() { server_->ScreenChanged(); }
void MonitorScreen::Flush() { server_->Flush(); }
void MonitorScreen::Bell() { server_->Bell(); }
uint16_t MonitorKeys::KeyWaiting() { return server_->KeyWaiting(); }
uint16_t MonitorKeys::ReadKey() { return server_->ReadKey(); }

}  // namespace

MonitorParts NewMonitorServer(const HostConfig& config, const ActivityWords& words,
                              std::chrono::milliseconds hello_wait) {
  if (!config.monitor_on) return MonitorParts{};
  auto* server = new MonitorServer(config, words, hello_wait);
  return MonitorParts{server, server->ScreenFacet(), server->KeyFacet()};
}

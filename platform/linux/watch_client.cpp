// The watcher's side of the sysop's monitor: lumodisk --watch N draws node
// N's screen on this terminal with the door's own renderer (the screen
// model here is a mirror of the door's) and sends this terminal's keys as
// the sysop's; lumodisk --watch lists the running nodes.
#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/factories.h"
#include "platform/linux/monitor_folder.h"
#include "platform/linux/termination_signals.h"
#include "platform/monitor_protocol.h"
#include "platform/pc/cp437.h"
#include "platform/pc/text_screen.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using monitor::FrameReader;
using monitor::Message;
using monitor::MessageType;

constexpr uint8_t kDetachChar = 0x1D;   // Ctrl-]
constexpr auto kNoteTime = std::chrono::seconds(4);
constexpr auto kPageBellInterval = std::chrono::seconds(5);
// The watcher's own notes stand on the bottom row, in colours of their own
// so they are not taken for the door's status.
constexpr int kNoteRow = TextScreen::kRows - 1;
constexpr uint8_t kNoteAttr = 0x1F;   // bright white on blue
constexpr int kListTimeoutMs = 2000;
// The row that says what this watcher is: the door's first.
constexpr int kTagRow = 0;
constexpr char kReadOnlyTag[] = " READ-ONLY ";

// A connected socket to the node's door, or -1 with *error ("" when nobody
// listens there: no socket, or one left by a door that was killed).
int ConnectTo(const std::string& path, std::string* error) {
  error->clear();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    *error = path + ": the name is too long";
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  const int err = errno;
  close(fd);
  if (err != ENOENT && err != ECONNREFUSED) *error = path + ": " + std::strerror(err);
  return -1;
}

// A node's socket in a board's folder under a monitor folder.
struct NodePlace {
  std::string monitor_dir;
  std::string board_dir;
  int node = 0;
  std::string Path() const { return NodeSocketPath(board_dir, node); }
};

// ConnectTo, and then the door's credentials: a watcher shows nothing and
// sends no key to a socket that some other user could have put there.
int ConnectTrusted(const NodePlace& place, std::string* error) {
  const std::string path = place.Path();
  const int fd = ConnectTo(path, error);
  if (fd < 0) return -1;
  ucred cred{};
  socklen_t length = sizeof cred;
  std::string why;
  struct stat st {};
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
    why = std::string("no credentials: ") + std::strerror(errno);
  } else if (!(why = TrustedFolder(place.monitor_dir, cred.uid, false)).empty() ||
             !(why = TrustedFolder(place.board_dir, cred.uid, true)).empty()) {
  } else if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
             (st.st_uid != cred.uid && st.st_uid != 0)) {
    why = "the socket is not the door's user's";
  }
  if (why.empty()) return fd;
  close(fd);
  *error = path + ": not watched: " + why;
  return -1;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

bool SendHello(int fd, monitor::HelloMode mode) {
  return SendAll(fd, monitor::EncodeFrame(MessageType::kHello, monitor::EncodeHello(mode)));
}

std::string FolderList(const std::vector<std::string>& folders) {
  std::string list;
  for (const std::string& f : folders) list += (list.empty() ? "" : ", ") + f;
  return list;
}

class Watcher {
 public:
  Watcher(int fd, int node, bool read_only, const ActivityWords& words)
      : fd_(fd), node_(node), read_only_(read_only), words_(words) {}

  int Run() {
    display_.reset(NewTerminalDisplay());
    keyboard_.reset(NewTerminalKeyboard(NewLinuxClock()));
    ClearMirror();
    Show();
    int status = Loop();
    display_->Flush();
    display_->Suspend();
    if (!farewell_.empty()) std::fprintf(stderr, "lumodisk: %s\n", farewell_.c_str());
    return status;
  }

 private:
  int Loop() {
    for (;;) {
      display_->Flush();
      // SIGTERM or SIGHUP: the terminal is given back before the watcher goes.
      pollfd fds[3] = {{fd_, POLLIN, 0},
                       {TerminationWakeFd(), POLLIN, 0},
                       {keyboard_->PollFd(), POLLIN, 0}};
      const int n = fds[2].fd >= 0 ? 3 : 2;
      poll(fds, static_cast<nfds_t>(n), TimeoutMs());
      if (TerminationSignal() != 0) {
        farewell_ = "stopped watching node " + std::to_string(node_) + "; the call goes on";
        return 1;
      }
      if (n == 3 && fds[2].revents != 0) keyboard_->InputReady();
      if (fds[0].revents != 0) {
        const int status = ReadDoor();
        if (status >= 0) return status;
      }
      const int status = TakeKeys();
      if (status >= 0) return status;
      Tick();
    }
  }

  // -1 while the door talks; else the exit status.  Everything the socket
  // holds is taken before anything is drawn: after a pause (a slow or
  // stopped terminal) only the newest of the screens waiting is drawn.
  int ReadDoor() {
    bool redraw = false;
    for (int reads = 0;; ++reads) {
      uint8_t buf[16384];
      const ssize_t n = recv(fd_, buf, sizeof buf, reads == 0 ? 0 : MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        farewell_ = "node " + std::to_string(node_) + ": the door has ended";
        return 0;
      }
      reader_.Feed(buf, static_cast<size_t>(n));
      Message m;
      FrameReader::Result r;
      while ((r = reader_.Next(&m)) == FrameReader::Result::kMessage) {
        const int status = Take(m, &redraw);
        if (status >= 0) return status;
      }
      if (r == FrameReader::Result::kBroken) {
        farewell_ = "node " + std::to_string(node_) + ": " + reader_.Error();
        return 1;
      }
      // A door that never stops talking must not keep this from drawing.
      if (static_cast<size_t>(n) < sizeof buf || reads >= 64) break;
    }
    if (redraw) Show();
    return -1;
  }

  int Take(const Message& m, bool* redraw) {
    std::string text;
    NodeReport report;
    switch (m.type) {
      case MessageType::kScreen:
        if (!monitor::DecodeScreen(m.payload, &image_)) return Garbled();
        *redraw = true;
        return -1;
      case MessageType::kInfo:
        if (!monitor::DecodeInfo(m.payload, words_, &report)) return Garbled();
        if (Paging(report) && !Paging(report_)) {
          display_->Bell();
          last_page_bell_ = SteadyClock::now();
        }
        report_ = report;
        *redraw = true;
        return -1;
      case MessageType::kBell:
        display_->Bell();
        return -1;
      case MessageType::kNote:
        if (!monitor::DecodeText(m.payload, &text)) return Garbled();
        note_ = text;
        note_until_ = SteadyClock::now() + kNoteTime;
        *redraw = true;
        return -1;
      case MessageType::kRefused:
        if (!monitor::DecodeText(m.payload, &text)) return Garbled();
        farewell_ = "node " + std::to_string(node_) + ": " + text;
        return 1;
      default:
        return Garbled();
    }
  }

  // The caller pages the sysop: watchers hear it and read who.
  bool Paging(const NodeReport& report) const {
    return !words_.paging.empty() && report.activity == words_.paging;
  }

  int Garbled() {
    farewell_ = "node " + std::to_string(node_) + ": a message that makes no sense";
    return 1;
  }

  int TakeKeys() {
    while (keyboard_->KeyWaiting() != 0) {
      const uint16_t word = keyboard_->ReadKey();
      if ((word & 0xFF) == kDetachChar) {
        farewell_ = "detached from node " + std::to_string(node_) + "; the call goes on";
        return 0;
      }
      if (read_only_) continue;
      if (!SendAll(fd_, monitor::EncodeFrame(MessageType::kKey, monitor::EncodeKey(word)))) {
        farewell_ = "node " + std::to_string(node_) + ": the door has ended";
        return 0;
      }
    }
    return -1;
  }

  // Notes run out, and a page rings on while it lasts.
  void Tick() {
    const auto now = SteadyClock::now();
    if (!note_.empty() && now >= note_until_) {
      note_.clear();
      Show();
    }
    if (Paging(report_) && now - last_page_bell_ >= kPageBellInterval) {
      display_->Bell();
      last_page_bell_ = now;
    }
  }

  int TimeoutMs() const {
    const auto now = SteadyClock::now();
    auto next = SteadyClock::time_point::max();
    if (!note_.empty()) next = note_until_;
    if (Paging(report_)) next = std::min(next, last_page_bell_ + kPageBellInterval);
    if (next == SteadyClock::time_point::max()) return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::max<long long>(0, ms) + 1);
  }

  void ClearMirror() {
    for (auto& row : image_.cell)
      for (Cell& c : row) c = Cell{};
    const std::string waiting = "Waiting for node " + std::to_string(node_) + "'s screen...";
    for (size_t i = 0; i < waiting.size(); ++i)
      image_.cell[0][i].ch = static_cast<uint8_t>(waiting[i]);
  }

  // The door's screen, with this watcher's own note over the bottom row.
  void Show() {
    std::memcpy(Screen.cell, image_.cell, sizeof Screen.cell);
    Screen.row = image_.row;
    Screen.col = image_.col;
    Screen.cursor_type = image_.cursor_hidden ? 0x2000 : 0x0607;
    std::string note = note_;
    if (note.empty() && Paging(report_))
      note = "Node " + std::to_string(node_) +
             " is paging the sysop: F10 or Ctrl-F10 answers, Ctrl-K ends it";
    if (!note.empty()) PutRow(kNoteRow, " " + note);
    ShowWhatThisIs();
    display_->ScreenChanged();
  }

  void PutRow(int row, const std::string& text, int from = 0) {
    for (int c = from; c < TextScreen::kCols; ++c) {
      const size_t at = static_cast<size_t>(c - from);
      Screen.cell[row][c] =
          Cell{static_cast<uint8_t>(at < text.size() ? text[at] : ' '), kNoteAttr};
    }
  }

  // A terminal that is too small crops the door's screen: its first row says
  // so, as far to the left as it can be read.  A watcher that only looks
  // says that too, at the right end of that row, out of the way.
  void ShowWhatThisIs() {
    winsize ws{};
    const bool small = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
                       ws.ws_col > 0 &&
                       (ws.ws_row < TextScreen::kRows || ws.ws_col < TextScreen::kCols);
    if (small) {
      PutRow(kTagRow, std::string(read_only_ ? " Read-only." : "") + " Cropped: this terminal is " +
                          std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row) +
                          ", the door's screen 80x25");
      return;
    }
    if (read_only_)
      PutRow(kTagRow, kReadOnlyTag, TextScreen::kCols - static_cast<int>(sizeof kReadOnlyTag - 1));
  }

  int fd_;
  int node_;
  bool read_only_;
  const ActivityWords& words_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<Keyboard> keyboard_;
  FrameReader reader_;
  monitor::ScreenImage image_;
  NodeReport report_;
  std::string note_;
  SteadyClock::time_point note_until_{};
  SteadyClock::time_point last_page_bell_{};
  std::string farewell_;
};

// Reads from a door until a message of the given type arrives, within kListTimeoutMs in all.
// False on time running out, the connection closing or a broken frame.
bool AwaitMessage(int fd, MessageType type, Message* m) {
  FrameReader reader;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kListTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    uint8_t buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    reader.Feed(buf, static_cast<size_t>(n));
    FrameReader::Result r;
    while ((r = reader.Next(m)) == FrameReader::Result::kMessage)
      if (m->type == type) return true;
    if (r == FrameReader::Result::kBroken) return false;
  }
}

// The Refused message a door sent before it closed the connection, or "".
std::string RefusalWaiting(int fd) {
  Message m;
  std::string text;
  if (AwaitMessage(fd, MessageType::kRefused, &m) && monitor::DecodeText(m.payload, &text)) return text;
  return std::string();
}

// The node's details from one door, or false.
bool AskNode(int fd, const ActivityWords& words, NodeReport* out) {
  Message m;
  return SendHello(fd, monitor::HelloMode::kList) && AwaitMessage(fd, MessageType::kInfo, &m) &&
         monitor::DecodeInfo(m.payload, words, out);
}

// node<N>.sock: N, else 0.
int NodeOfName(const std::string& name) {
  if (name.size() < 10 || name.compare(0, 4, "node") != 0 ||
      name.compare(name.size() - 5, 5, ".sock") != 0)
    return 0;
  const std::string digits = name.substr(4, name.size() - 9);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoi(digits);
}

// The longest of the words for what a caller is doing.
size_t ActivityWidth(const ActivityWords& words) {
  size_t width = 0;
  for (const std::string& word : words.words) width = std::max(width, word.size());
  return width;
}

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Text from a door as a terminal or a script may take it: the caller's name
// is in code page 437, its letters shown as the nearest plain ones; nothing
// that could be a control byte (C0, DEL, C1) is printed.
std::string ListText(const std::string& text, bool cp437) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127)
      out.push_back(static_cast<char>(c));
    else if (c >= 128 && cp437)
      out.push_back(Cp437ToAscii(c));
    else
      out.push_back(c < 128 ? ' ' : '?');
  }
  return out;
}

// What --watch found running.
struct FoundNode {
  NodePlace place;
  NodeReport report;
};

// Whatever could not be looked at, said on stderr; the rest goes on.
void Say(const std::string& problem) { std::fprintf(stderr, "lumodisk: %s\n", problem.c_str()); }

// The boards' folders in a monitor folder.
std::vector<std::string> BoardFolders(const std::string& dir) {
  std::vector<std::string> boards;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    // A folder that is not there has no nodes; one this user may not read
    // is said so, not passed over as empty.
    if (errno != ENOENT) Say(dir + ": " + std::strerror(errno));
    return boards;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) boards.push_back(path);
  }
  closedir(d);
  std::sort(boards.begin(), boards.end());
  return boards;
}

// The node numbers of the sockets in a board's folder (only `only_node`
// when it is not 0), in order.
std::vector<int> NodesIn(const std::string& board_dir, int only_node) {
  std::vector<int> nodes;
  DIR* d = opendir(board_dir.c_str());
  if (d == nullptr) {
    Say(board_dir + ": " + std::strerror(errno));
    return nodes;
  }
  while (dirent* e = readdir(d)) {
    const int node = NodeOfName(e->d_name);
    if (node != 0 && (only_node == 0 || node == only_node)) nodes.push_back(node);
  }
  closedir(d);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// The running nodes (only `only_node` when it is not 0) of every board in
// these folders, each asked for its details.
std::vector<FoundNode> FindNodes(const std::vector<std::string>& folders, int only_node,
                                 const ActivityWords& words) {
  std::vector<FoundNode> found;
  for (const std::string& dir : folders)
    for (const std::string& board_dir : BoardFolders(dir))
      for (int node : NodesIn(board_dir, only_node)) {
        FoundNode f{NodePlace{dir, board_dir, node}, NodeReport{}};
        std::string error;
        const int fd = ConnectTrusted(f.place, &error);
        if (fd < 0) {
          if (!error.empty()) Say(error);
          continue;
        }
        if (AskNode(fd, words, &f.report)) found.push_back(f);
        close(fd);
      }
  return found;
}

// Node N of this board (HOST.CNF's BOARD, else the start directory); failing
// that, node N of the one board that has it.  -1 with *error when none or
// more than one.
int ConnectToNode(const HostConfig& config, int node, const ActivityWords& words, NodePlace* place,
                  std::string* error) {
  const std::vector<std::string> folders = WatchedFolders(config);
  std::string problem;
  for (const std::string& dir : folders) {
    *place = NodePlace{dir, dir + "/" + BoardPlace(config.board), node};
    const int fd = ConnectTrusted(*place, error);
    if (fd >= 0) return fd;
    if (!error->empty() && problem.empty()) problem = *error;
  }
  const std::vector<FoundNode> found = FindNodes(folders, node, words);
  if (found.size() == 1) {
    *place = found[0].place;
    return ConnectTrusted(*place, error);
  }
  if (found.size() > 1) {
    std::string boards;
    for (const FoundNode& f : found)
      boards += (boards.empty() ? "" : ", ") + ListText(f.report.board, false);
    *error = "node " + std::to_string(node) + " runs on several boards (" + boards +
             "): choose one with --directory";
  } else if (!problem.empty()) {
    *error = problem;
  } else {
    *error = "no door is running as node " + std::to_string(node) + " (looked in " +
             FolderList(folders) + ")";
  }
  return -1;
}

}  // namespace

int WatchNode(const HostConfig& config, int node, bool read_only, const ActivityWords& words) {
  if (!config.monitor_on) {
    std::fprintf(stderr, "lumodisk: the monitor is off (MONITOR = off in HOST.CNF)\n");
    return 1;
  }
  if (!SysopTerminalAttached()) {
    std::fprintf(stderr, "lumodisk: --watch %d needs a terminal to draw on\n", node);
    return 1;
  }
  NodePlace place;
  std::string error;
  const int fd = ConnectToNode(config, node, words, &place, &error);
  if (fd < 0) {
    Say(error);
    return 1;
  }
  if (!SendHello(fd, read_only ? monitor::HelloMode::kLook : monitor::HelloMode::kWatch)) {
    // Turned away before the hello went: the door said why first.
    const std::string why = RefusalWaiting(fd);
    std::fprintf(stderr, "lumodisk: node %d: %s\n", node,
                 why.empty() ? "the door has ended" : why.c_str());
    close(fd);
    return 1;
  }
  Watcher watcher(fd, node, read_only, words);
  const int status = watcher.Run();
  close(fd);
  return status;
}

int ListNodes(const HostConfig& config, const ActivityWords& words) {
  const std::vector<std::string> folders = WatchedFolders(config);
  if (folders.empty()) {
    std::fprintf(stderr, "lumodisk: the monitor is off (MONITOR = off in HOST.CNF)\n");
    return 1;
  }
  // What could not be read is said on stderr; the nodes that could are listed.
  std::vector<FoundNode> nodes = FindNodes(folders, 0, words);
  std::stable_sort(nodes.begin(), nodes.end(), [](const FoundNode& a, const FoundNode& b) {
    return a.report.board != b.report.board ? a.report.board < b.report.board
                                            : a.place.node < b.place.node;
  });
  if (nodes.empty()) std::printf("No node is running (looked in %s).\n", FolderList(folders).c_str());
  for (const FoundNode& f : nodes) {
    const NodeReport& r = f.report;
    std::printf("%s %s %s %s %s %s\n", Padded(std::to_string(f.place.node), 5).c_str(),
                Padded(ListText(r.caller, true), 30).c_str(),
                Padded(ListText(r.speed, true), 6).c_str(),
                Padded(std::to_string(r.minutes_left) + " min left", 13).c_str(),
                Padded(r.activity, ActivityWidth(words)).c_str(), ListText(r.board, false).c_str());
  }
  return 0;
}

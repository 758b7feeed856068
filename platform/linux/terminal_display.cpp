// The screen model drawn on the sysop's terminal with ncurses.  The door's
// thread only copies the model (4000 bytes) when it changes; a drawing thread
// puts the copy on the terminal at most about 60 times a second while output
// goes on, so printing never waits for the terminal, and Flush draws at once
// before the door waits.
// All curses calls are made under one lock, from whichever thread holds it.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/pc/cp437.h"
#include "platform/linux/factories.h"
#include "platform/linux/terminal_mode.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr int64_t kFrameMs = 16;   // at most about 60 frames a second

int64_t NowMs() { return NewLinuxClock()->MonotonicMs(); }
// What ScreenChanged, called at every line of a listing, paces its frames
// by: a frame a few milliseconds late is not seen.
int64_t CoarseNowMs() { return NewLinuxClock()->CoarseMonotonicMs(); }

// The SIGWINCH handler only notes the resize and wakes the drawing thread.
// The handler may run on any thread: the flag is a lock-free atomic, which
// is safe both in a signal handler and across threads.
std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int resize_wake_fd = -1;

void OnWindowChange(int) {
  const int saved_errno = errno;
  resized.store(true);
  if (resize_wake_fd >= 0) {
    const char byte = 'w';
    [[maybe_unused]] ssize_t ignored = write(resize_wake_fd, &byte, 1);
  }
  errno = saved_errno;
}

// SIGCONT (the sysop's fg after a stop): the shell has put the terminal back
// into its own mode and written over the screen meanwhile.  The handler
// notes it like a resize; the drawing thread takes raw mode again and draws
// every cell.
std::atomic<bool> continued{false};

void OnContinue(int) {
  const int saved_errno = errno;
  continued.store(true);
  if (resize_wake_fd >= 0) {
    const char byte = 'c';
    [[maybe_unused]] ssize_t ignored = write(resize_wake_fd, &byte, 1);
  }
  errno = saved_errno;
}

// The PC's colour numbers run blue-green-red from bit 0, curses' red-green-blue.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Frame {
  Cell cell[TextScreen::kRows][TextScreen::kCols];
  int row = 0;
  int col = 0;
  bool cursor_hidden = false;

  bool SameCell(const Frame& o, int r, int c) const {
    return cell[r][c].ch == o.cell[r][c].ch && cell[r][c].attr == o.cell[r][c].attr;
  }
};

class TerminalDisplay final : public Display {
 public:
  ~TerminalDisplay() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mu_);
    if (screen_ != nullptr) {
      if (!suspended_) endwin();
      delscreen(screen_);
    }
    if (resize_wake_fd == wake_[1]) resize_wake_fd = -1;
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  bool Start() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    utf8_ = TerminalUtf8();
    IgnoreBreakSignals();
    // Ours before curses starts, so that curses leaves SIGWINCH to us.
    resize_wake_fd = wake_[1];
    struct sigaction sa {};
    sa.sa_handler = OnWindowChange;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = OnContinue;
    sigaction(SIGCONT, &sa, nullptr);

    TakeTerminal(STDIN_FILENO);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) screen_ = newterm("vt100", stdout, stdin);  // TERM unknown here
    if (screen_ == nullptr) return false;
    set_term(screen_);
    raw();
    noecho();
    nonl();
    // Curses would stop drawing half-way whenever a key is pending; the
    // keyboard reads fd 0 itself, and the screen must always be whole.
    typeahead(-1);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    SetUpColours();
    erase();

    CopyModel();
    Draw();
    last_draw_ = NowMs();
    thread_ = std::thread([this] { DrawLoop(); });
    return true;
  }

  void ScreenChanged() override {
    // The caller's output must never wait for the sysop's terminal: while
    // the drawing thread holds the copy, this change is left for the next
    // one (or for Flush, which comes before every wait) to copy.  Within a
    // frame that is waiting and not yet due, so is every change, and a
    // listing's lines learn it without taking the lock.
    if (CoarseNowMs() < skip_until_.load(std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // A listing changes the screen at every line and a frame shows sixty
    // of them a second: while a frame is waiting and not yet due, the copy
    // it will draw is left as it is.  The change shows in the frame after,
    // or at Flush.
    if (pending_ && CoarseNowMs() < last_draw_ + kFrameMs) return;
    CopyModel();
    const int64_t now = CoarseNowMs();
    if (!pending_) {
      // A change or two (a typed key's echo) is drawn by the Flush before
      // the door's next wait: a thread woken now would only compete for the
      // machine with the caller's side while the echo is on its way.
      pending_ = true;
      pending_since_ = now;
      skip_until_.store(last_draw_ + kFrameMs, std::memory_order_relaxed);
      return;
    }
    // Output that goes on without a wait (a listing) is the drawing
    // thread's, once a frame's worth of it is pending.
    if (!thread_woken_ && now - pending_since_ >= kFrameMs) {
      thread_woken_ = true;
      Wake();
    }
  }

  void Flush() override {
    std::lock_guard<std::mutex> lock(mu_);
    CopyModel();
    pending_ = false;
    skip_until_.store(0, std::memory_order_relaxed);
    thread_woken_ = false;
    if (suspended_) return;
    Draw();
    last_draw_ = NowMs();
  }

  void Bell() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!suspended_) beep();
  }

  void Suspend() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (suspended_) return;
    suspended_ = true;
    endwin();
    GiveTerminalBack();
  }

  void Resume() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!suspended_) return;
    suspended_ = false;
    TakeTerminalAgain();
  }

 private:
  enum class Colours { kNone, kEight, kSixteenByEight };

  void Wake() {
    const char byte = 'd';
    [[maybe_unused]] ssize_t ignored = write(wake_[1], &byte, 1);
  }

  void DrainWake() {
    char buf[64];
    while (read(wake_[0], buf, sizeof buf) > 0) {
    }
  }

  void DrawLoop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
      int timeout = -1;
      if (pending_ && !suspended_) {
        timeout = static_cast<int>(std::max<int64_t>(0, last_draw_ + kFrameMs - NowMs()));
      }
      lock.unlock();
      pollfd p{wake_[0], POLLIN, 0};
      poll(&p, 1, timeout);
      DrainWake();
      lock.lock();
      if (stop_) break;
      if (!suspended_ && resized.exchange(false)) {
        FitTerminalSize();
        pending_ = true;
      }
      if (continued.exchange(false) && !suspended_) TakeTerminalAgain();
      if (pending_ && !suspended_ && NowMs() >= last_draw_ + kFrameMs) {
        Draw();
        pending_ = false;
        skip_until_.store(0, std::memory_order_relaxed);
        thread_woken_ = false;
        last_draw_ = NowMs();
      }
    }
  }

  // Raw mode again and every cell drawn: after the sysop's shell, or a
  // SIGCONT (one while suspended is left to Resume).  Whatever ran meanwhile
  // has written over everything, so curses forgets what the screen holds.
  void TakeTerminalAgain() {
    TakeTerminal(STDIN_FILENO);
    FitTerminalSize();
    clearok(curscr, TRUE);
    CopyModel();
    Draw();
    pending_ = false;
    skip_until_.store(0, std::memory_order_relaxed);
    last_draw_ = NowMs();
  }

  // After a resize (or a shell that resized the window): curses learns the
  // new size, the whole model is drawn again into what fits.
  void FitTerminalSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
      resizeterm(ws.ws_row, ws.ws_col);
    erase();
    drawn_valid_ = false;
    cursor_visible_ = -1;
  }

  void SetUpColours() {
    colours_ = Colours::kNone;
    if (!has_colors() || start_color() == ERR) return;
    // Pair 0 is grey on black, the PC's normal colour, whatever the
    // terminal's own default colours are.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    bright_colours_ = COLORS >= 16;
    if (COLOR_PAIRS >= 128) colours_ = Colours::kSixteenByEight;
    else if (COLOR_PAIRS >= 64) colours_ = Colours::kEight;
    else return;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        if (colours_ == Colours::kEight && fg >= 8) continue;
        const short pair = PairOf(fg, bg);
        if (pair == 0) continue;
        const bool bright = fg >= 8 && bright_colours_ && colours_ == Colours::kSixteenByEight;
        init_pair(pair, static_cast<short>(kCursesColour[fg & 7] + (bright ? 8 : 0)),
                  kCursesColour[bg]);
      }
  }

  // Pairs are numbered so that grey on black (fg 7, bg 0) is pair 0.
  short PairOf(int fg, int bg) const {
    if (colours_ == Colours::kSixteenByEight)
      return static_cast<short>(bg * 16 + ((bright_colours_ ? fg : (fg & 7)) ^ 7));
    return static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
  }

  void CellLook(uint8_t attribute, attr_t* attrs, short* pair) const {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    *attrs = A_NORMAL;
    *pair = 0;
    if (attribute & 0x80) *attrs |= A_BLINK;
    if (colours_ == Colours::kNone) {
      if (bg != 0) *attrs |= A_REVERSE;
      if (fg >= 8) *attrs |= A_BOLD;
      return;
    }
    *pair = PairOf(fg, bg);
    const bool bright_by_colour = colours_ == Colours::kSixteenByEight && bright_colours_;
    if (fg >= 8 && !bright_by_colour) *attrs |= A_BOLD;
  }

  void CopyModel() {
    std::memcpy(model_.cell, Screen.cell, sizeof model_.cell);
    model_.row = Screen.row;
    model_.col = Screen.col;
    model_.cursor_hidden = CursorHidden(Screen);
  }

  // Only the cells that differ from what the terminal shows are drawn; curses
  // then sends the least it can.
  void Draw() {
    const int rows = std::min(LINES, static_cast<int>(TextScreen::kRows));
    const int cols = std::min(COLS, static_cast<int>(TextScreen::kCols));
    bool changed = !drawn_valid_ || model_.row != drawn_.row || model_.col != drawn_.col ||
                   model_.cursor_hidden != drawn_.cursor_hidden;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        if (drawn_valid_ && model_.SameCell(drawn_, r, c)) continue;
        DrawCell(r, c, model_.cell[r][c]);
        changed = true;
      }
    if (!changed) return;
    const bool visible = !model_.cursor_hidden && model_.row < LINES && model_.col < COLS;
    if (visible) move(model_.row, model_.col);
    if (static_cast<int>(visible) != cursor_visible_) {
      curs_set(visible ? 1 : 0);
      cursor_visible_ = visible;
    }
    refresh();
    drawn_ = model_;
    drawn_valid_ = true;
  }

  void DrawCell(int r, int c, const Cell& cell) {
    attr_t attrs;
    short pair;
    CellLook(cell.attr, &attrs, &pair);
    wchar_t text[2] = {
        utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch)) : static_cast<wchar_t>(Cp437ToAscii(cell.ch)),
        0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(r, c, &cc);  // ERR in the terminal's bottom-right corner is harmless
  }

  std::mutex mu_;
  Frame model_;
  Frame drawn_;
  bool drawn_valid_ = false;
  bool pending_ = false;
  // While a frame waits and is not yet due: the coarse clock's reading
  // before which a change is left to it (0: none waits).
  std::atomic<int64_t> skip_until_{0};
  int64_t pending_since_ = 0;   // when the first change not yet drawn came
  bool thread_woken_ = false;   // the drawing thread was told of pending_
  bool suspended_ = false;
  bool stop_ = false;
  int cursor_visible_ = -1;
  int64_t last_draw_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  bool bright_colours_ = false;
  Colours colours_ = Colours::kNone;
};

class HeadlessDisplay final : public Display {
 public:
  void ScreenChanged() override {}
  void Flush() override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
};

}  // namespace

bool SysopTerminalAttached() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

Display* NewTerminalDisplay() {
  auto* display = new TerminalDisplay();
  if (display->Start()) return display;
  delete display;
  // No terminal description fits: the door still serves its caller.
  std::fprintf(stderr, "lumodisk: this terminal cannot be drawn on; running without a local screen\r\n");
  GiveTerminalBack();
  return NewHeadlessDisplay();
}

Display* NewHeadlessDisplay() { return new HeadlessDisplay(); }

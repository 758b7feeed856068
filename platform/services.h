// The PC and DOS services the door stands on, as small interfaces.
//
// Each service has one Linux implementation (platform/linux/) and one
// test fake (tests/fakes/).  main() picks the implementations and fills the
// one record `Sys`; the layers above reach the machine only through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The local date and time of day, as the DOS clock reports it.
struct LocalDateTime {
  int year = 1980;
  int month = 1;   // 1 to 12
  int day = 1;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  // Milliseconds from an arbitrary start that never jump: not with summer
  // time, not when the clock is set.  Every elapsed-time rule counts with it;
  // Now() is only for what is shown and logged.
  virtual int64_t MonotonicMs() = 0;
  // The same clock read more cheaply, a few milliseconds behind at most:
  // for a check that runs at every line of a listing and only asks whether
  // a millisecond or a frame has gone by.
  virtual int64_t CoarseMonotonicMs() { return MonotonicMs(); }
  // Puts the calling thread to sleep; never spins.
  virtual void SleepMs(int milliseconds) = 0;
  // How many times faster than real time this clock runs: 1, except in the
  // end-to-end tests that have the door's own timers run faster.  Every
  // reading above, Now() too, moves at this pace.
  virtual int Pace() const { return 1; }
  // The real milliseconds that ms of this clock last, for a wait that the
  // platform makes in real time (the idle wait, a line's hold).  Rounded up,
  // so that a short wait never becomes none; 0 and -1 (no wait, no limit)
  // stay as they are.
  int RealMs(int ms) const {
    const int pace = Pace();
    return ms <= 0 || pace <= 1 ? ms : (ms - 1) / pace + 1;
  }
};

// The sysop's keyboard, in BIOS keystroke words: scan code * 256 + character.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // 0 when no key waits; else the keystroke word, the key staying queued.
  virtual uint16_t KeyWaiting() = 0;
  // Waits for a key and removes it from the queue.
  virtual uint16_t ReadKey() = 0;
  // A descriptor that turns readable when keys may have arrived; -1 if none.
  virtual int PollFd() const { return -1; }
  // PollFd() was seen readable: the next KeyWaiting must look at it now.
  virtual void InputReady() {}
  // Milliseconds after which a key may be waiting without a new byte (half
  // an escape sequence becomes a lone ESC); -1 when none can.
  virtual int KeyDueInMs() const { return -1; }
};

// Where the 80x25 screen model (platform/pc/text_screen.h) is shown.
class Display {
 public:
  virtual ~Display() = default;
  // The model changed; the display may draw now or a little later.
  virtual void ScreenChanged() = 0;
  // Draw whatever is pending now: the door is about to wait.
  virtual void Flush() = 0;
  // The console's bell (BEL written to the local screen).
  virtual void Bell() = 0;
  // Hand the terminal back in its normal mode (shell, child program, exit).
  virtual void Suspend() = 0;
  // Take the terminal again and redraw everything.
  virtual void Resume() = 0;
};

// Speed and framing of the line, as the UART settings describe them.
struct LineSettings {
  long speed = 0;      // bits per second
  int data_bits = 8;   // 5 to 8
  int parity = 0;      // 0 none, 1 even
  int stop_bits = 1;
};

// One serial line: a real port, a USB adapter, or one end of a pty pair.
class SerialLine {
 public:
  // Called on the receive thread with every batch of received bytes; this is
  // the driver's interrupt handler.  Set once at Open: calling it takes no
  // lock and allocates nothing.
  using Receiver = std::function<void(const uint8_t* bytes, size_t count)>;

  virtual ~SerialLine() = default;
  // Opens the device that COM<port_index + 1> stands for and starts the
  // receive thread.  Raises DTR and RTS.  false when it cannot be opened.
  virtual bool Open(int port_index, Receiver receiver) = 0;
  virtual bool IsOpen() const = 0;
  virtual bool Apply(const LineSettings& settings) = 0;
  // Hands the bytes to the device (CTS respected), waiting for room while
  // it is full, but never longer than hold_ms at a time without the device
  // taking a byte (-1: as long as it takes; 0: not at all).  The count handed
  // over: fewer than count when the device took nothing for hold_ms, when the
  // line has gone, or when the door has been told to stop.  hold_ms is real
  // time (Clock::RealMs).
  virtual size_t Write(const uint8_t* bytes, size_t count, int hold_ms) = 0;
  // DCD on a device with modem lines; on a pty, the other end still open.
  virtual bool Carrier() = 0;
  // A child program has the line: the receive thread stops reading it.
  virtual void PauseReceive() = 0;
  virtual void ResumeReceive() = 0;
  // Throws away what the device has received and not yet delivered.
  virtual void DiscardInput() = 0;
  // Stops the receive thread and closes the device; never drops DTR.
  virtual void Close() = 0;
  // Readable when the receive thread has delivered bytes or seen a hang-up.
  virtual int WakeFd() const { return -1; }
  // WakeFd turns readable when the carrier goes; false when only asking
  // Carrier() tells (DCD on a port with modem lines), so a wait must ask.
  virtual bool CarrierLossWakes() const { return false; }
  // Consumes the wake-up after the idle wait returned because of it.
  virtual void ClearWake() {}
  // The idle wait may read the line itself, so that a key that comes while
  // the door waits reaches it in one wake-up instead of the receive
  // thread's and then its own.  HoldReceive: the descriptor to watch, the
  // receive thread leaving it to the main line until ReleaseReceive; -1
  // when the thread alone reads now (paused, replies owed, gone, or a line
  // in blocking mode).  ReleaseReceive takes in what the line holds when
  // the wait saw it readable, in order with the thread's batches.
  virtual int HoldReceive() { return -1; }
  virtual void ReleaseReceive(bool readable) { (void)readable; }
  // The speed the device really runs at after Apply, when it lacks the one
  // asked for; 0 when it runs at that one (a pty takes any speed).
  virtual long SpeedInUse() const { return 0; }
  // Waits until what was written has left the device (the UART's queue is
  // empty), watching the carrier meanwhile; false when the carrier went.
  virtual bool DrainOutput() { return true; }
  // Throws away what was written and has not left the device yet.
  virtual void DiscardOutput() {}
  // The host device path in use (for child programs and messages).
  virtual std::string DevicePath() const { return std::string(); }
  // A line that is no device, as --line names it ("stdio", "fd:5",
  // "tcp:HOST:PORT"), for the sysop's log; empty for a device.
  virtual std::string LineName() const { return std::string(); }
  // A real serial port, whose speed and framing Apply sets.  Any other line
  // (a pty the BBS holds, a socket, a pipe) takes the drop file's speed as
  // given.
  virtual bool IsSerialPort() const { return true; }
  // The descriptors a child program that takes the line over is handed
  // (the same one twice for a device or a socket); -1 when it opens
  // DevicePath() itself.
  virtual int InputFd() const { return -1; }
  virtual int OutputFd() const { return -1; }
  // The line carries telnet: a child program must speak it too.
  virtual bool Telnet() const { return false; }
  // The other end takes bytes as fast as the machine goes (a pty, a socket,
  // a pipe), so the driver may gather many sends into one Write.  A real
  // port, whose queue empties at the line's speed and can be thrown away,
  // gets each send as it comes.
  virtual bool GathersSends() const { return false; }
};

// The wait between two polls of the keyboard and the line.
class IdleWait {
 public:
  virtual ~IdleWait() = default;
  // Returns at once when a local key, a received byte, a watcher or a stop
  // signal arrives, else after at most max_ms milliseconds of real time
  // (Clock::RealMs).
  virtual void Wait(int max_ms) = 0;
};

// How the programs a batch file named ended.
struct BatchOutcome {
  int succeeded = 0;  // ended with status 0
  int failed = 0;     // not found, not started, or ended with another status
};

// The command interpreter: batch files and the sysop's interactive shell.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs a batch file (a DOS path, relative to the current directory) and
  // waits until it ends.  The serial receive thread pauses meanwhile.  A
  // batch file that is not there counts as one program not found.
  virtual BatchOutcome RunBatch(const std::string& dos_path) = 0;
  // Runs the sysop's shell, interactive, in the current directory.
  virtual void RunShell() = 0;
  // From now on no program or batch file that a batch line names is taken
  // from this directory (a DOS path) or a folder under it: callers' files
  // land there, and one named like a program must never run as one.  false
  // when programs are looked for there anyway (a folder on PATH).
  virtual bool RefuseProgramsFrom(const std::string& dos_dir) = 0;
  // The host program a batch line naming `command` would run now, from the
  // current directory, as RunBatch finds it; "" when it would say "Bad
  // command or file name".
  virtual std::string ProgramFor(const std::string& command) const = 0;
};

// The PC speaker.
class Speaker {
 public:
  virtual ~Speaker() = default;
  // A tone of hz for ticks of the PC clock (1/18.2 s each); returns when the
  // tone has ended.
  virtual void Tone(int hz, int ticks) = 0;
};

// The one way the program ends.
class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  // Gives the terminal back in its normal mode and ends the process.
  [[noreturn]] virtual void End(int status) = 0;
};

// The words a door uses for what its caller is doing, which main() hands to
// the monitor and its watchers: the wire carries an activity as its place
// in `words` (one byte), a watcher shows the word.
struct ActivityWords {
  // The first is a report's activity before the door has named one.
  std::vector<std::string> words;
  // The one during which watchers hear the page bell and read who pages.
  std::string paging;
};

// What the monitor tells of a node beside its screen.
struct NodeReport {
  int node = 0;
  std::string caller;
  std::string speed;        // as the status row shows it: "2400", "Local"
  int minutes_left = 0;
  // What the caller is doing, in the door's words; "" before it has said.
  std::string activity;
  // Which board the node is of (HOST.CNF's BOARD, else the start
  // directory): the monitor fills it in, the door leaves it empty.
  std::string board;

  bool operator==(const NodeReport&) const = default;
};

// The sysop's monitor: other terminals that watch this node and type as the
// sysop.  Its screen and keys reach the door through the Display and
// Keyboard it adds to the local ones; this is the rest.
class Monitor {
 public:
  enum class Start {
    kListening,
    kNodeRunning,  // another door of this board is this node already
    kNoPlace,      // no folder could be used: the call goes on unwatched
  };
  virtual ~Monitor() = default;
  // Starts listening as this node; else *error (one line) says why.
  virtual Start Listen(int node, std::string* error) = 0;
  // The node's details changed.
  virtual void Report(const NodeReport& report) = 0;
  // Readable when watchers' keys arrived or a watcher wants the screen.
  virtual int WakeFd() const { return -1; }
  // Takes in what WakeFd signalled, after the idle wait saw it readable.
  virtual void ClearWake() {}
  // Stops listening and removes the socket; the program is ending.
  virtual void Close() = 0;
};

// A request from the machine that the door stop (SIGTERM, SIGHUP: a
// shutdown, the BBS taking its node down, the sysop's terminal gone).  The
// door's main line ends the door at its next wait, with the terminal given
// back and the line left up for the BBS.
class StopRequest {
 public:
  virtual ~StopRequest() = default;
  // The signal that asked the door to stop (the first one counts), or 0
  // while none has come.
  virtual int Signal() const = 0;
  // Readable from the moment a stop has been asked for, and stays so: the
  // door is on its way out.  -1 when no descriptor tells it.
  virtual int WakeFd() const { return -1; }
};

// The sysop's diagnostic log, HOST.CNF's LOG: one line for each event of a
// call that ACTIVITY.LOG does not record (the start with its drop file,
// caller and speed; a lost carrier; time used up; inactivity; F8; a stop by
// signal; an error exit with its cause; what the programs of a batch file
// said about themselves and how they ended):
//
//     2026-12-22 07:30:01 node 1: start: /srv/bbs/node1/DOOR.SYS, JOHN SMITH, 2400 bps, COM1 /dev/ttyS0, running as bbs (uid 1001)
//
// It never ends the door: a line that cannot be written is lost.
class DiagnosticLog {
 public:
  virtual ~DiagnosticLog() = default;
  // The node the lines name, once the drop file has told it; "-" before.
  virtual void SetNode(int node) = 0;
  // One event; nothing when the log is off.
  virtual void Line(const std::string& event) = 0;
  // The account the door runs as, whose rights decide which folders it may
  // write: "bbs (uid 1001)", the number alone when the account has no name.
  virtual std::string Account() const = 0;
};

// The services chosen at start-up.
struct Platform {
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Display* display = nullptr;
  SerialLine* serial = nullptr;
  IdleWait* idle = nullptr;
  CommandInterpreter* interpreter = nullptr;
  Speaker* speaker = nullptr;
  ProgramEnd* end = nullptr;
  Monitor* monitor = nullptr;   // none with MONITOR = off
  StopRequest* stop = nullptr;
  DiagnosticLog* log = nullptr;  // none: the log is off
};

extern Platform Sys;

// Ends the program through Sys.end.
[[noreturn]] void EndProgram(int status);

// Sys.stop's signal; 0 while none has come or before Sys.stop is filled.
int StopSignal();

// Through Sys.log; nothing (Account: "") while there is none.
void DiagnosticLine(const std::string& event);
void SetDiagnosticNode(int node);
std::string DiagnosticAccount();

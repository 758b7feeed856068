// Fakes of the platform services for unit tests, fuzz targets and
// benchmarks.  They link no test framework: what a fake finds wrong it tells
// through the misuse report, which a test fixture makes a test failure.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "tests/fakes/stub_serial_line.h"

// A fake was used as no real service can be (a key read when none is
// queued).  The report is told where; without one installed the message goes
// to stderr and the program aborts, so that no misuse passes unseen.
using FakeMisuseReport = std::function<void(const std::string& what, const char* file, int line)>;
void SetFakeMisuseReport(FakeMisuseReport report);
void ReportFakeMisuse(const std::string& what, const char* file, int line);

// Thrown by FakeProgramEnd: the program ended with this status.
struct ProgramEnded {
  int status;
};

// A local date and time, as the fake clock is set to it.
LocalDateTime DateTime(int year, int month, int day, int hour, int minute, int second);
// That date and time as seconds since 1970, counted as if it were UTC.
int64_t SecondsAsUtc(const LocalDateTime& t);

// A clock that moves only when told to (or when someone sleeps on it).
class FakeClock final : public Clock {
 public:
  LocalDateTime Now() override;
  void SleepMs(int milliseconds) override;
  // Moves only with AdvanceMs: setting the wall clock leaves it alone.
  int64_t MonotonicMs() override { return mono_ms_; }
  // Sets the wall clock (and forgets the zone's changes); monotonic time
  // goes on as it was.
  void Set(const LocalDateTime& t);
  // The zone changes its offset: at the moment the wall clock would show
  // `at`, it shows `at` + minutes instead (+60 in spring, -60 in autumn),
  // while monotonic time runs on.  Changes are given in the order they come.
  void ZoneChangeAt(const LocalDateTime& at, int minutes);
  void AdvanceMs(int64_t milliseconds);
  void AdvanceSeconds(int64_t seconds) { AdvanceMs(seconds * 1000); }
  int64_t ElapsedMs() const { return ms_ - start_ms_; }
  // A clock run faster for a test: the platform's real waits (the idle
  // wait's, a line's hold) move this clock pace times their length.
  int Pace() const override { return pace; }
  int pace = 1;
  int64_t sleeps = 0;
  // Called after every advance with the new elapsed milliseconds.
  std::function<void(int64_t)> on_advance;

 private:
  int64_t ms_ = 0;        // milliseconds since 1970, read as local time before any zone change
  // (moment in ms_, minutes the wall clock moves by from that moment on)
  std::vector<std::pair<int64_t, int>> zone_changes_;
  int64_t start_ms_ = 0;
  int64_t mono_ms_ = 0;
};

class FakeKeyboard final : public Keyboard {
 public:
  uint16_t KeyWaiting() override;
  uint16_t ReadKey() override;
  // Queues a keystroke word (scan * 256 + char).
  void Push(uint16_t word) { keys.push_back(word); }
  // Queues a character key (scan code 0x1E for letters is not modelled).
  void PushChar(uint8_t ch) { keys.push_back(ch); }
  // Queues a key without a character: scan code only.
  void PushScan(uint8_t scan) { keys.push_back(static_cast<uint16_t>(scan << 8)); }
  void PushText(const std::string& text);
  int KeyDueInMs() const override { return key_due_ms; }
  std::deque<uint16_t> keys;
  int key_due_ms = -1;  // half an escape sequence read: a key due this soon
};

class FakeDisplay final : public Display {
 public:
  void ScreenChanged() override {
    ++changes;
    if (on_change) on_change();
  }
  void Flush() override { ++flushes; }
  void Bell() override { ++bells; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  int changes = 0, flushes = 0, bells = 0, suspends = 0, resumes = 0;
  std::function<void()> on_change;
};

class FakeSerialLine final : public StubSerialLine {
 public:
  FakeSerialLine() { open = false; }
  bool Open(int port_index, Receiver receiver) override;
  bool Apply(const LineSettings& settings) override;
  size_t Write(const uint8_t* bytes, size_t count, int hold_ms) override;
  bool Carrier() override { return carrier; }
  bool CarrierLossWakes() const override { return carrier_loss_wakes; }
  void PauseReceive() override { paused = true; }
  void ResumeReceive() override { paused = false; }
  void DiscardInput() override { ++discards; }
  long SpeedInUse() const override { return speed_in_use; }
  bool DrainOutput() override {
    drained_at.push_back(sent.size());
    if (on_drain) on_drain();
    return carrier;
  }
  void DiscardOutput() override { output_discarded_at.push_back(sent.size()); }
  void Close() override { open = false; ++closes; }
  bool GathersSends() const override { return gathers; }
  // Delivers bytes as the receive thread would.
  void Receive(const std::string& bytes);

  bool carrier = true;
  bool carrier_loss_wakes = false;  // as a port with DCD: the wait must ask
  bool paused = false;
  bool open_result = true;
  bool apply_result = true;
  bool gathers = false;  // a pty or a socket: the driver may gather sends
  int writes = 0;        // Write calls
  int opened_port = -1;
  int closes = 0;
  int discards = 0;
  long speed_in_use = 0;
  std::vector<size_t> drained_at;             // sent.size() at each DrainOutput
  std::vector<size_t> output_discarded_at;    // sent.size() at each DiscardOutput
  std::function<void()> on_drain;
  LineSettings settings;
  std::string sent;      // every byte written to the line (while keep_sent)
  bool keep_sent = true;
  uint64_t sent_count = 0;
  // How many more bytes the line takes; SIZE_MAX: all there are.  When it
  // takes fewer than a write offers, the write is held: the fake clock
  // sleeps its hold_ms and on_hold runs (a test may make room there).
  size_t room = SIZE_MAX;
  int holds = 0;
  std::function<void()> on_hold;
  Receiver receiver = nullptr;
};

// Advances the fake clock by the timeout, or less when an event is due: a
// real wait ends when something arrives.
class FakeIdleWait final : public IdleWait {
 public:
  explicit FakeIdleWait(FakeClock* clock) : clock_(clock) {}
  void Wait(int max_ms) override;
  int waits = 0;
  int last_max_ms = 0;
  std::vector<int64_t> woke_at;  // the fake clock's elapsed ms after each wait
  // Milliseconds until the next event is due; -1 when none is.
  std::function<int64_t()> next_event_ms;

 private:
  FakeClock* clock_;
};

class FakeCommandInterpreter final : public CommandInterpreter {
 public:
  BatchOutcome RunBatch(const std::string& dos_path) override;
  void RunShell() override;
  bool RefuseProgramsFrom(const std::string& dos_dir) override {
    refused_dir = dos_dir;
    return !searched_dir;
  }
  std::string ProgramFor(const std::string& /*command*/) const override { return std::string(); }
  std::vector<std::string> batches;
  std::string refused_dir;
  bool searched_dir = false;  // the refused folder is one programs are looked for in
  int shells = 0;
  std::function<void(const std::string&)> on_batch;
  BatchOutcome outcome;  // what every batch run gives (on_batch may set it)
  std::function<void()> on_shell;
};

class FakeSpeaker final : public Speaker {
 public:
  explicit FakeSpeaker(FakeClock* clock) : clock_(clock) {}
  void Tone(int hz, int ticks) override;
  std::vector<std::pair<int, int>> tones;   // (hz, ticks)

 private:
  FakeClock* clock_;
};

class FakeProgramEnd final : public ProgramEnd {
 public:
  [[noreturn]] void End(int status) override;
  int ends = 0;
};

// Keeps what the door reported; Listen answers as told.
class FakeMonitor final : public Monitor {
 public:
  Start Listen(int node, std::string* error) override;
  void Report(const NodeReport& report) override { reports.push_back(report); }
  void Close() override { ++closes; }
  Start listen_result = Start::kListening;
  std::string listen_error = "node 3 is running already (/run/lumodisk/node3.sock)";
  std::vector<int> listened;
  std::vector<NodeReport> reports;
  int closes = 0;
};

// A stop the test asks for; the first signal counts, as with the real one.
class FakeStopRequest final : public StopRequest {
 public:
  int Signal() const override { return signal; }
  void Ask(int sig) {
    if (signal == 0) signal = sig;
  }
  int signal = 0;
};

// Keeps the lines instead of writing them.
class FakeDiagnosticLog final : public DiagnosticLog {
 public:
  void SetNode(int n) override { node = n; }
  void Line(const std::string& event) override { lines.push_back(event); }
  std::string Account() const override { return account; }
  int node = -1;
  std::vector<std::string> lines;
  std::string account = "bbs (uid 1001)";
};

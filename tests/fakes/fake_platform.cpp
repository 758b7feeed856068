#include "tests/fakes/fake_platform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

LocalDateTime DateTime(int year, int month, int day, int hour, int minute, int second) {
  LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// timegm takes no account of the machine's time zone, so a date gives the same number wherever the
// tests run.
int64_t SecondsAsUtc(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&tm));
}

namespace {

// A static inside the function is built on first use, so a report can be installed even while
// other files' globals are still being set up.
FakeMisuseReport& MisuseReport() {
  static FakeMisuseReport report;
  return report;
}

}  // namespace

void SetFakeMisuseReport(FakeMisuseReport report) { MisuseReport() = std::move(report); }

void ReportFakeMisuse(const std::string& what, const char* file, int line) {
  if (MisuseReport()) {
    MisuseReport()(what, file, line);
    // An installed report lets the caller run on, so a caller that cannot continue has to stop by
    // itself, as ReadKey does.
    return;
  }
  std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
  std::abort();
}

namespace {

int64_t ToMs(const LocalDateTime& t) { return SecondsAsUtc(t) * 1000; }

}  // namespace

LocalDateTime FakeClock::Now() {
  int64_t wall = ms_;
  // Each change is compared with ms_, not with the shifted wall time, so one change cannot set off
  // or undo another; those already reached add up.
  for (const auto& [from, minutes] : zone_changes_)
    if (ms_ >= from) wall += static_cast<int64_t>(minutes) * 60000;
  std::time_t s = static_cast<std::time_t>(wall / 1000);
  std::tm tm{};
  gmtime_r(&s, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

void FakeClock::SleepMs(int milliseconds) {
  ++sleeps;
  AdvanceMs(milliseconds);
}

void FakeClock::Set(const LocalDateTime& t) {
  ms_ = ToMs(t);
  start_ms_ = ms_;
  zone_changes_.clear();
}

void FakeClock::ZoneChangeAt(const LocalDateTime& at, int minutes) {
  // `at` is read with the changes before it already in force.
  int64_t offset = 0;
  for (const auto& change : zone_changes_) offset += static_cast<int64_t>(change.second) * 60000;
  // After a +60 change, an `at` of 03:00 with -60 is stored as 02:00 in ms_; from that moment
  // Now() shows 02:00 again.
  zone_changes_.emplace_back(ToMs(at) - offset, minutes);
}

void FakeClock::AdvanceMs(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  ms_ += milliseconds;
  mono_ms_ += milliseconds;
  if (on_advance) on_advance(ElapsedMs());
}

uint16_t FakeKeyboard::KeyWaiting() { return keys.empty() ? 0 : keys.front(); }

uint16_t FakeKeyboard::ReadKey() {
  if (keys.empty()) {
    ReportFakeMisuse("ReadKey with no key queued", __FILE__, __LINE__);
    // The report may return, and there is still no key to hand back.
    throw ProgramEnded{-99};
  }
  uint16_t k = keys.front();
  keys.pop_front();
  return k;
}

void FakeKeyboard::PushText(const std::string& text) {
  // The unsigned char keeps a byte such as 0xE9 from being sign-extended into the scan code half
  // of the word.
  for (unsigned char c : text) keys.push_back(c);
}

bool FakeSerialLine::Open(int port_index, Receiver r) {
  opened_port = port_index;
  if (!open_result) return false;
  open = true;
  receiver = r;
  return true;
}

bool FakeSerialLine::Apply(const LineSettings& s) {
  settings = s;
  return apply_result;
}

size_t FakeSerialLine::Write(const uint8_t* bytes, size_t count, int hold_ms) {
  ++writes;
  // With room for 10, a write of 25 takes 10, leaves room 0 and counts as one hold. SIZE_MAX is
  // never reduced, so it stays unlimited.
  const size_t taken = count < room ? count : room;
  if (room != SIZE_MAX) room -= taken;
  sent_count += taken;
  if (keep_sent) sent.append(reinterpret_cast<const char*>(bytes), taken);
  if (taken < count) {
    ++holds;
    // hold_ms is real time; the door's clock moves its pace times as far.
    if (hold_ms > 0 && Sys.clock != nullptr) Sys.clock->SleepMs(hold_ms * Sys.clock->Pace());
    // Room made here serves the next Write; the count returned by this one is already settled.
    if (on_hold) on_hold();
  }
  return taken;
}

void FakeSerialLine::Receive(const std::string& bytes) {
  if (receiver != nullptr && !bytes.empty())
    receiver(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void FakeIdleWait::Wait(int max_ms) {
  ++waits;
  last_max_ms = max_ms;
  // max_ms is real time; the clock moves its pace times as far.
  int64_t step = max_ms > 0 ? static_cast<int64_t>(max_ms) * clock_->pace : 1;
  const int64_t next = next_event_ms ? next_event_ms() : -1;
  if (next > 0 && next < step) step = next;
  clock_->AdvanceMs(step);
  woke_at.push_back(clock_->ElapsedMs());
}

BatchOutcome FakeCommandInterpreter::RunBatch(const std::string& dos_path) {
  batches.push_back(dos_path);
  if (on_batch) on_batch(dos_path);
  return outcome;
}

void FakeCommandInterpreter::RunShell() {
  ++shells;
  if (on_shell) on_shell();
}

void FakeSpeaker::Tone(int hz, int ticks) {
  tones.emplace_back(hz, ticks);
  // The fraction is cut off: one tick is 54 ms, ten are 549.
  clock_->AdvanceMs(ticks * 1000 / 18.2);
}

void FakeProgramEnd::End(int status) {
  ++ends;
  throw ProgramEnded{status};
}

Monitor::Start FakeMonitor::Listen(int node, std::string* error) {
  listened.push_back(node);
  if (listen_result != Start::kListening) *error = listen_error;
  return listen_result;
}

// idle_wait_bench: the idle wait as the door uses it, over a keyboard that
// reads a pipe and a line whose wake-up is an eventfd.
//   idle_wait_bench idle SECONDS    CPU used while waiting with nothing arriving
//   idle_wait_bench latency COUNT   time from a key or a byte arriving to the
//                                   wait returning, COUNT of each
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/factories.h"
#include "platform/linux/terminal_keyboard.h"
#include "tests/fakes/stub_serial_line.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// A line whose only working part is its wake-up: Wake raises the eventfd, and a successful
// ClearWake counts in cleared, which is how Latency learns that the wait has noticed the line.
class BenchLine final : public StubSerialLine {
 public:
  BenchLine() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~BenchLine() override { close(fd_); }
  int WakeFd() const override { return fd_; }
  void ClearWake() override {
    uint64_t n;
    // A read takes the eventfd's whole count and resets it to 0, so two wakes before one read
    // count once. With nothing pending the non-blocking read fails and cleared stays as it was.
    if (read(fd_, &n, sizeof n) == sizeof n) cleared.fetch_add(1);
  }
  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(fd_, &one, sizeof one);
  }
  std::atomic<int> cleared{0};

 private:
  int fd_;
};

// User plus system time of the whole process, every thread included; callers use the difference of
// two readings.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The time is tested only between waits, so the run may pass the requested seconds by part of a
// wait; the percentage therefore divides by the measured wall time.
int Idle(IdleWait* wait, double seconds) {
  const double cpu0 = CpuSeconds();
  const auto t0 = SteadyClock::now();
  long waits = 0;
  while (Seconds(SteadyClock::now() - t0) < seconds) {
    wait->Wait(50);
    ++waits;
  }
  const double wall = Seconds(SteadyClock::now() - t0);
  const double cpu = CpuSeconds() - cpu0;
  std::printf("idle: %.1f s waited in %ld waits of at most 50 ms; CPU %.4f s = %.3f%% of one core\n",
              wall, waits, cpu, 100.0 * cpu / wall);
  return 0;
}

void Report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  // Picks by rank without interpolating: of 10 sorted samples, 0.5 gives index 5 and 0.99 gives
  // index 9.
  const auto at = [&us](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
  std::printf("%s wake-up latency over %zu: median %.0f us, 99th percentile %.0f us, max %.0f us\n",
              what, us.size(), at(0.5), at(0.99), us.back());
}

int Latency(IdleWait* wait, Keyboard* keyboard, BenchLine* line, int key_write_fd, int count) {
  std::vector<double> key_us, line_us;
  std::mt19937 random(42);
  for (int i = 0; i < 2 * count; ++i) {
    const bool key = i % 2 == 0;
    // Read before the sender starts, so its wake cannot slip in ahead of the comparison.
    const int line_before = line->cleared.load();
    // The event comes while the main line is asleep in the wait, some
    // milliseconds in, at a moment it cannot foresee.
    const auto delay = std::chrono::microseconds(2000 + random() % 20000);
    // Set just before the write, so the write itself is part of the latency.
    std::atomic<int64_t> sent_ns{0};
    std::thread sender([&] {
      std::this_thread::sleep_for(delay);
      sent_ns = SteadyClock::now().time_since_epoch().count();
      if (key) {
        [[maybe_unused]] ssize_t ignored = write(key_write_fd, "k", 1);
      } else {
        line->Wake();
      }
    });
    // A wait can also end by its timeout, so the loop goes on until this turn's own event shows.
    for (;;) {
      wait->Wait(50);
      if (key && keyboard->KeyWaiting() != 0) break;
      if (!key && line->cleared.load() != line_before) break;
    }
    // Taken before the join, which would add the thread's ending to the sample.
    const int64_t woke_ns = SteadyClock::now().time_since_epoch().count();
    sender.join();
    (key ? key_us : line_us).push_back((woke_ns - sent_ns.load()) / 1000.0);
    // A key left unread would end the next key turn before its byte was sent.
    if (key) keyboard->ReadKey();
  }
  Report("key ", key_us);
  Report("line", line_us);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "idle") != 0 && std::strcmp(argv[1], "latency") != 0)) {
    std::fprintf(stderr, "usage: idle_wait_bench idle SECONDS | latency COUNT\n");
    return 2;
  }
  int keys[2];
  if (pipe(keys) != 0) return 1;
  std::unique_ptr<Keyboard> keyboard(NewTerminalKeyboardOn(keys[0], false, NewLinuxClock()));
  BenchLine line;
  // Declared last and so destroyed first, while the keyboard and line it was given still exist.
  std::unique_ptr<IdleWait> wait(NewLinuxIdleWait(keyboard.get(), &line));
  if (std::strcmp(argv[1], "idle") == 0) return Idle(wait.get(), std::atof(argv[2]));
  return Latency(wait.get(), keyboard.get(), &line, keys[1], std::atoi(argv[2]));
}

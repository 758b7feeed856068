// How soon the door hears a caller's byte: the time from a byte written to
// the master end of a pty to the receive thread handing it to the driver,
// and to the wake eventfd turning readable for a main line asleep in poll().
//
//   serial_wake [bytes]      (default 500)
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_config.h"
#include "platform/linux/factories.h"

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<int64_t> handed_at{0};
void Handler(const uint8_t*, size_t) { handed_at.store(NowNs()); }

void Report(const char* what, std::vector<int64_t> ns) {
  std::sort(ns.begin(), ns.end());
  auto at = [&](double q) { return ns[static_cast<size_t>(q * (ns.size() - 1))] / 1000.0; };
  std::printf("%-28s p50 %7.1f us   p99 %7.1f us   max %7.1f us\n", what, at(0.50), at(0.99),
              ns.back() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  int master = -1, slave = -1;
  if (count <= 0 || openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "serial_wake: no pty\n");
    return 1;
  }
  HostConfig config;
  config.com[0] = ttyname(slave);
  std::unique_ptr<SerialLine> line(NewLinuxSerialLine(config));
  if (!line->Open(0, Handler) || !line->Apply({38400, 8, 0, 1})) {
    std::fprintf(stderr, "serial_wake: cannot open %s\n", config.com[0].c_str());
    return 1;
  }

  std::vector<int64_t> to_handler, to_wake;
  int lost = 0;
  for (int i = 0; i < count; ++i) {
    line->ClearWake();
    handed_at.store(0);
    const int64_t sent = NowNs();
    if (write(master, "x", 1) != 1) return 1;
    pollfd p = {line->WakeFd(), POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) {
      ++lost;
      continue;
    }
    const int64_t woken = NowNs();
    // The handler runs before the wake-up is signalled, so its time is set.
    to_handler.push_back(handed_at.load() - sent);
    to_wake.push_back(woken - sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));   // one byte at a time
  }
  line->Close();
  std::printf("%d bytes, one at a time, pty master -> door\n", count);
  if (to_wake.empty()) return 1;
  Report("to the receive handler", to_handler);
  Report("to the wake fd readable", to_wake);
  if (lost > 0) std::printf("%d bytes gave no wake-up within 1 s\n", lost);
  return 0;
}

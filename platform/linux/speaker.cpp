// The PC speaker on Linux: the pcspkr input device, or the console's tone
// ioctl, whichever this process may use; else TonePlayer's bell.
#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/factories.h"
#include "platform/pc/tone_player.h"

namespace {

// The 8253 timer's input clock; the console ioctl takes a divisor of it.
constexpr long kTimerHz = 1193180;
// What the speaker's 16-bit divisor and the pcspkr driver accept.
constexpr int kLowestHz = 21;
constexpr int kHighestHz = 32766;

int ClampHz(int hz) { return std::clamp(hz, kLowestHz, kHighestHz); }

// CLOCK_MONOTONIC in microseconds, pace times as fast as real when the
// door's clock runs faster for a test: the page's tones then shorten with
// the seconds around them.
class MonotonicTimebase final : public Timebase {
 public:
  explicit MonotonicTimebase(int pace) : pace_(pace) {}
  int64_t NowUs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000) * pace_;
  }
  void SleepUntilUs(int64_t when_us) override {
    const int64_t real_us = (when_us + pace_ - 1) / pace_;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(real_us / 1000000);
    ts.tv_nsec = static_cast<long>(real_us % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }

 private:
  int64_t pace_;
};

// The player with the timebase it keeps time by.
class LinuxSpeaker final : public Speaker {
 public:
  LinuxSpeaker(std::unique_ptr<ToneOutput> output, Display* display, bool sound_on, int pace)
      : timebase_(pace), player_(std::move(output), display, sound_on, &timebase_) {}
  void Tone(int hz, int ticks) override { player_.Tone(hz, ticks); }

 private:
  MonotonicTimebase timebase_;
  TonePlayer player_;
};

// An input device with EV_SND / SND_TONE: the kernel's PC speaker driver.
class InputDeviceTone final : public ToneOutput {
 public:
  explicit InputDeviceTone(int fd) : fd_(fd) {}
  ~InputDeviceTone() override {
    Stop();
    close(fd_);
  }
  void Start(int hz) override { Send(ClampHz(hz)); }
  void Stop() override { Send(0); }

 private:
  void Send(int value) {
    input_event events[2] = {};
    events[0].type = EV_SND;
    events[0].code = SND_TONE;
    events[0].value = value;
    events[1].type = EV_SYN;
    events[1].code = SYN_REPORT;
    // Non-blocking: a full queue loses a tone, never holds the door.
    ssize_t ignored = write(fd_, events, sizeof events);
    (void)ignored;
  }
  int fd_;
};

// The Linux console's KIOCSOUND ioctl.
class ConsoleTone final : public ToneOutput {
 public:
  explicit ConsoleTone(int fd) : fd_(fd) {}
  ~ConsoleTone() override {
    Stop();
    close(fd_);
  }
  void Start(int hz) override { ioctl(fd_, KIOCSOUND, kTimerHz / ClampHz(hz)); }
  void Stop() override { ioctl(fd_, KIOCSOUND, 0); }

 private:
  int fd_;
};

bool BitSet(const std::vector<unsigned long>& bits, unsigned bit) {
  const unsigned per = sizeof(unsigned long) * 8;
  return bit / per < bits.size() && ((bits[bit / per] >> (bit % per)) & 1UL) != 0;
}

bool CanPlayTone(int fd) {
  std::vector<unsigned long> bits(SND_MAX / (sizeof(unsigned long) * 8) + 1, 0);
  const int size = static_cast<int>(bits.size() * sizeof(unsigned long));
  if (ioctl(fd, EVIOCGBIT(EV_SND, size), bits.data()) < 0) return false;
  return BitSet(bits, SND_TONE);
}

std::string DeviceName(int fd) {
  char name[256] = {};
  if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) return std::string();
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::vector<std::string> Glob(const char* pattern) {
  std::vector<std::string> paths;
  glob_t found{};
  if (glob(pattern, 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  globfree(&found);
  return paths;
}

int OpenForTones(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// The speaker's input device: by its stable path, else by its name.
std::unique_ptr<ToneOutput> OpenInputDevice() {
  for (const std::string& path : Glob("/dev/input/by-path/*-event-spkr")) {
    int fd = OpenForTones(path);
    if (fd < 0) continue;
    if (CanPlayTone(fd)) return std::make_unique<InputDeviceTone>(fd);
    close(fd);
  }
  for (const std::string& path : Glob("/dev/input/event*")) {
    int fd = OpenForTones(path);
    if (fd < 0) continue;
    const std::string name = DeviceName(fd);
    const bool speaker = name.find("pc speaker") != std::string::npos ||
                         name.find("pcspkr") != std::string::npos;
    if (speaker && CanPlayTone(fd)) return std::make_unique<InputDeviceTone>(fd);
    close(fd);
  }
  return nullptr;
}

// The console's tone ioctl works only where the kernel lets this process
// use it (its own virtual console, or the capability); a silent tone tells.
std::unique_ptr<ToneOutput> OpenConsole() {
  for (const char* path : {"/dev/console", "/dev/tty0"}) {
    int fd = OpenForTones(path);
    if (fd < 0) continue;
    if (ioctl(fd, KIOCSOUND, 0) == 0) return std::make_unique<ConsoleTone>(fd);
    close(fd);
  }
  return nullptr;
}

}  // namespace

Speaker* NewLinuxSpeaker(const HostConfig& config, Display* display, int pace) {
  std::unique_ptr<ToneOutput> output;
  if (config.speaker_on) {
    output = OpenInputDevice();
    if (!output) output = OpenConsole();
  }
  return new LinuxSpeaker(std::move(output), display, config.speaker_on, pace);
}

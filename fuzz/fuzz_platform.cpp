#include "fuzz/fuzz_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/host_config.h"

namespace {

// A clock that moves only when someone sleeps or waits on it, so a rule of
// whole seconds or minutes runs at the speed of the fuzzer.
class FuzzClock final : public Clock {
 public:
  LocalDateTime Now() override {
    LocalDateTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 22;
    const long long s = 10 * 3600 + ms / 1000;
    t.hour = static_cast<int>(s / 3600 % 24);
    t.minute = static_cast<int>(s / 60 % 60);
    t.second = static_cast<int>(s % 60);
    return t;
  }
  int64_t MonotonicMs() override { return ms; }
  void SleepMs(int milliseconds) override {
    if (milliseconds > 0) ms += milliseconds;
  }
  long long ms = 0;
};

// No sysop at the keyboard.  A read with no key waiting would block the
// real door for ever, so it is a finding here.
class FuzzKeyboard final : public Keyboard {
 public:
  uint16_t KeyWaiting() override { return 0; }
  uint16_t ReadKey() override { FuzzCheckFailed("ReadKey with no key waiting (the door would hang)", __FILE__, __LINE__); }
};

class FuzzDisplay final : public Display {
 public:
  void ScreenChanged() override {}
  void Flush() override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
};

class FuzzIdleWait final : public IdleWait {
 public:
  explicit FuzzIdleWait(FuzzClock* clock) : clock_(clock) {}
  void Wait(int max_ms) override { clock_->SleepMs(max_ms > 0 ? max_ms : 1); }

 private:
  FuzzClock* clock_;
};

class FuzzInterpreter final : public CommandInterpreter {
 public:
  BatchOutcome RunBatch(const std::string&) override { return {}; }
  void RunShell() override {}
  bool RefuseProgramsFrom(const std::string&) override { return true; }
  std::string ProgramFor(const std::string&) const override { return std::string(); }
};

class FuzzSpeaker final : public Speaker {
 public:
  explicit FuzzSpeaker(FuzzClock* clock) : clock_(clock) {}
  void Tone(int, int ticks) override { clock_->SleepMs(ticks * 55); }

 private:
  FuzzClock* clock_;
};

class FuzzProgramEnd final : public ProgramEnd {
 public:
  [[noreturn]] void End(int status) override { throw FuzzProgramEnded{status}; }
};

FuzzClock clock_fake;
FuzzKeyboard keyboard_fake;
FuzzDisplay display_fake;
FuzzSerialLine serial_fake;
FuzzIdleWait idle_fake{&clock_fake};
FuzzInterpreter interpreter_fake;
FuzzSpeaker speaker_fake{&clock_fake};
FuzzProgramEnd end_fake;

[[noreturn]] void ThrowingErrorExit(DosError error) { throw FuzzErrorExit{DosErrorNumber(error)}; }

std::string* scratch = nullptr;

void RemoveScratch() {
  if (scratch == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(*scratch, ignored);
}

}  // namespace

size_t FuzzSerialLine::Write(const uint8_t* bytes, size_t count, int) {
  sent.append(reinterpret_cast<const char*>(bytes), count);
  return count;
}

void InstallFuzzPlatform() {
  Sys.clock = &clock_fake;
  Sys.keyboard = &keyboard_fake;
  Sys.display = &display_fake;
  Sys.serial = &serial_fake;
  Sys.idle = &idle_fake;
  Sys.interpreter = &interpreter_fake;
  Sys.speaker = &speaker_fake;
  Sys.end = &end_fake;
  InstallErrorExit(ThrowingErrorExit);
  DosInitDrives(HostConfig().drive);
  FuzzDir();
}

void ResetFuzzPlatform() {
  clock_fake.ms = 0;
  serial_fake.sent.clear();
}

FuzzSerialLine& FuzzSerial() { return serial_fake; }

const std::string& FuzzDir() {
  if (scratch == nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    scratch = new std::string(pattern);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = FuzzDir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

std::string WithCrLf(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

void FuzzCheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

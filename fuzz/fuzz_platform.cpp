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

// The unit tests' fakes.  The clock moves only when someone sleeps or waits
// on it, so a rule of whole seconds or minutes runs at the speed of the
// fuzzer; no sysop is at the keyboard.
FakeClock clock_fake;
FakeKeyboard keyboard_fake;
FakeDisplay display_fake;
FakeSerialLine serial_fake;
FakeIdleWait idle_fake{&clock_fake};
FakeCommandInterpreter interpreter_fake;
FakeSpeaker speaker_fake{&clock_fake};
FakeProgramEnd end_fake;

[[noreturn]] void ThrowingErrorExit(DosError error) { throw FuzzErrorExit{DosErrorNumber(error)}; }

std::string* scratch = nullptr;

// Runs from atexit. The string is on the heap and never deleted, so it is still valid here, and
// the error_code overload keeps a failed removal from throwing during exit.
void RemoveScratch() {
  if (scratch == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(*scratch, ignored);
}

}  // namespace

void InstallFuzzPlatform() {
  // A read with no key waiting would block the real door for ever.
  SetFakeMisuseReport([](const std::string& what, const char* file, int line) {
    FuzzCheckFailed(what.c_str(), file, line);
  });
  clock_fake.Set(DateTime(2026, 12, 22, 10, 0, 0));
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
  // What the fakes keep and count for a test to look at would otherwise
  // grow from input to input for as long as the run lasts.
  clock_fake.Set(DateTime(2026, 12, 22, 10, 0, 0));
  clock_fake.sleeps = 0;
  keyboard_fake.keys.clear();
  display_fake.changes = display_fake.flushes = display_fake.bells = 0;
  display_fake.suspends = display_fake.resumes = 0;
  serial_fake.sent.clear();
  serial_fake.sent_count = 0;
  serial_fake.writes = serial_fake.holds = serial_fake.closes = serial_fake.discards = 0;
  serial_fake.drained_at.clear();
  serial_fake.output_discarded_at.clear();
  idle_fake.waits = 0;
  idle_fake.woke_at.clear();
  interpreter_fake.batches.clear();
  interpreter_fake.shells = 0;
  speaker_fake.tones.clear();
  end_fake.ends = 0;
}

FakeSerialLine& FuzzSerial() { return serial_fake; }

const std::string& FuzzDir() {
  if (scratch == nullptr) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, hence the mutable string.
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
  // Opening with "wb" drops the previous input's bytes. The fclose result counts too, since
  // buffered data may fail only then.
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

std::string WithCrLf(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Looking at the preceding input byte leaves existing pairs alone: "a\nb\r\n" becomes
    // "a\r\nb\r\n", and a second pass changes nothing.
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

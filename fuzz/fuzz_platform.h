// What every fuzz target stands on: the fakes of the platform services that
// the unit tests use (they never wait and never touch the terminal; a key
// read when none is queued is a finding), an error exit and a program end
// that unwind to the target, and one scratch directory for the files that a
// reader under test opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fakes/fake_platform.h"

// A file or directory operation took the error exit with this number.
struct FuzzErrorExit {
  int number;
};

// Installs the fakes into Sys, the throwing error exit and the default drive
// map (C: is /).  Call once, from LLVMFuzzerInitialize.
void InstallFuzzPlatform();

// Puts the fakes back to their first state: the clock at its start, no key,
// nothing sent or kept.  Call at the start of every input.
void ResetFuzzPlatform();

// The line the door writes to; no caller types during a fuzz run.
FakeSerialLine& FuzzSerial();

// The scratch directory (host path, no trailing "/"), made on first use and
// removed when the fuzzer exits.
const std::string& FuzzDir();

// Writes the bytes to a file in the scratch directory; returns its host path.
std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size);

// The bytes with every LF that stands alone turned into CR LF: the door's
// readers take both line ends, so this must never change what they read.
std::string WithCrLf(const std::string& bytes);

// Runs f; the error exit and the end of the program are outcomes the door is
// allowed, so they end the input quietly.  Anything else (a crash, a
// sanitizer report, an abort from a check) is a finding.
template <typename F>
void RunGuarded(F&& f) {
  try {
    f();
  } catch (const ProgramEnded&) {
  } catch (const FuzzErrorExit&) {}
}

// Stops the run with a message when an invariant does not hold.
[[noreturn]] void FuzzCheckFailed(const char* what, const char* file, int line);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) FuzzCheckFailed(#cond, __FILE__, __LINE__); \
  } while (0)

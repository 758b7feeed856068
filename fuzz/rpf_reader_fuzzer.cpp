// The restore parameter file as the tape stand-in reads it: any text gives
// the target and the sources, or a reason naming the line.  What is taken
// holds no NUL and no line end, the same file with CR LF line ends reads the
// same, and the file the door would write for the same values reads back to
// the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "tools/rpf_reader.h"

namespace {

bool Clean(const std::string& value) {
  return value.find('\0') == std::string::npos && value.find('\n') == std::string::npos;
}

// A value the door's own RPF can carry: quoted, so no quote inside, and no
// line end or CR in it.
bool Writable(const std::string& value) {
  return value.find_first_of("\"\r\n") == std::string::npos && Clean(value);
}

// The RPF as the door writes it.
std::string AsTheDoorWrites(const RestoreParams& p) {
  std::string text = "/t \"" + p.target + "\" /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n";
  for (const std::string& s : p.sources) text += "/b /b rhs /s \"" + s + "\"\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RestoreParams params;
  std::string error;
  const bool taken = ParseRpf(text, &params, &error);
  const std::string crlf = WithCrLf(text);
  if (crlf != text) {
    RestoreParams same;
    std::string same_error;
    FUZZ_CHECK(ParseRpf(crlf, &same, &same_error) == taken);
    FUZZ_CHECK(same.target == params.target && same.sources == params.sources);
    FUZZ_CHECK(same_error == error);
  }
  if (!taken) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(!params.target.empty());
  FUZZ_CHECK(Clean(params.target));
  bool writable = Writable(params.target);
  for (const std::string& s : params.sources) {
    FUZZ_CHECK(Clean(s));
    writable = writable && Writable(s) && !s.empty();
  }
  if (!writable) return 0;

  RestoreParams again;
  std::string why;
  FUZZ_CHECK(ParseRpf(AsTheDoorWrites(params), &again, &why));
  FUZZ_CHECK(again.target == params.target && again.sources == params.sources);
  return 0;
}

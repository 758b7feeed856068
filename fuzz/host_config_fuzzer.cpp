// HOST.CNF as a sysop may write it: read in full, or refused with a message
// that names the line; a refused file leaves the configuration as it was, and
// CR LF line ends read as LF alone does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "platform/host_config.h"

namespace {

bool SameConfig(const HostConfig& a, const HostConfig& b) {
  if (a.path != b.path || a.shell != b.shell || a.tape != b.tape || a.speaker_on != b.speaker_on)
    return false;
  for (int i = 0; i < 2; ++i)
    if (a.com[i] != b.com[i]) return false;
  for (int i = 0; i < 26; ++i)
    if (a.drive[i] != b.drive[i]) return false;
  return true;
}

// Reads the bytes as HOST.CNF: the configuration, or the refusal.
bool ReadAs(const std::string& bytes, HostConfig* config, std::string* error) {
  const std::string path =
      WriteFuzzFile("HOST.CNF", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const HostConfig before;
  bool taken = false;
  RunGuarded([&] {
    taken = ReadHostConfig(path, config, error);
    if (taken) {
      FUZZ_CHECK(!config->path.empty() && config->path[0] == '/');
      // Drives are host directories, absolute; ports are device paths.
      for (const std::string& dir : config->drive) FUZZ_CHECK(dir.empty() || dir[0] == '/');
      for (const std::string& dev : config->com) FUZZ_CHECK(!dev.empty() && dev[0] == '/');
      FUZZ_CHECK(!config->shell.empty());
    } else {
      FUZZ_CHECK(error->rfind("HOST.CNF line ", 0) == 0);
      FUZZ_CHECK(SameConfig(*config, before));
    }
  });
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallFuzzPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetFuzzPlatform();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  HostConfig config;
  std::string error;
  const bool taken = ReadAs(bytes, &config, &error);
  const std::string crlf = WithCrLf(bytes);
  if (crlf == bytes) return 0;
  HostConfig same;
  std::string same_error;
  FUZZ_CHECK(ReadAs(crlf, &same, &same_error) == taken);
  FUZZ_CHECK(SameConfig(same, config) && same_error == error);
  return 0;
}

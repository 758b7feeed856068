/*
 * Prepares a tool to use the DOS file layer on the host. SetUpHost installs the error exit, reads
 * the configuration named by LUMODISK_HOST and initialises the drives; ToHostPath relies on that
 * when it translates paths.
 */
#include "tools/host_setup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos_files.h"

namespace {

// Only the pointer is kept, so the name given to SetUpHost must outlive every later file error.
const char* g_tool = "lumodisk";

// The platform's file services end in the error exit; a stand-in ends there
// with its own name and a failure status.
[[noreturn]] void ToolErrorExit(DosError error) {
  std::fprintf(stderr, "%s: file error %d\n", g_tool, DosErrorNumber(error));
  std::fflush(stderr);
  _exit(2);
}

}  // namespace

bool SetUpHost(const char* tool, HostConfig* config, std::string* error) {
  g_tool = tool;
  InstallErrorExit(ToolErrorExit);
  *config = HostConfig{};
  // Unset and empty are treated alike: the default configuration is used and no file is read.
  const char* env = std::getenv("LUMODISK_HOST");
  std::string path = env ? env : "";
  if (!path.empty()) {
    if (access(path.c_str(), R_OK) != 0) {
      *error = "LUMODISK_HOST names " + path + ", which cannot be read";
      return false;
    }
    if (!ReadHostConfig(path, config, error)) return false;
  }
  Host = *config;
  DosInitDrives(config->drive);
  return true;
}

bool ToHostPath(const std::string& dos_path, std::string* host_path, std::string* error) {
  DosError number = DosError::kNone;
  *host_path = DosHostPath(dos_path, &number);
  // An empty path is the sign of failure; the error number only selects the wording.
  if (host_path->empty()) {
    *error = dos_path + ": " +
             (number == DosError::kNotReady ? "drive not mapped in HOST.CNF" : "path not found") +
             " (error " + std::to_string(DosErrorNumber(number)) + ")";
    return false;
  }
  return true;
}

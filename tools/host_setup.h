// What both stand-ins do first: read the HOST.CNF the door uses (the door
// hands its path on in LUMODISK_HOST) and set up the same DOS path
// personality, so "C:\BBS\RESTORE" means here what it means to the door.
#pragma once

#include <string>

#include "platform/host_config.h"

// Reads the HOST.CNF named by LUMODISK_HOST (defaults when the variable is
// unset or empty), installs an error exit that names the tool, and maps the
// drives.  false with a message on a HOST.CNF that is missing or bad.
bool SetUpHost(const char* tool, HostConfig* config, std::string* error);

// A DOS path (or a host path) as a host path.  false with a message when
// the path personality cannot place it (an unmapped drive, a missing
// directory on the way).
bool ToHostPath(const std::string& dos_path, std::string* host_path, std::string* error);

// Where the monitor's sockets live, shared by the door that listens and the
// watcher that connects: HOST.CNF's MONITOR folder, else /run/lumodisk where
// this user may use it, else /tmp/lumodisk-<uid>.
#pragma once

#include <string>
#include <vector>

#include "platform/host_config.h"

// The folders to look in, in order (one when HOST.CNF names it; none when
// the monitor is off).
std::vector<std::string> MonitorFolders(const HostConfig& config);

// Makes the folder ready for a door's socket: created mode 0770 when it is
// missing; refused when it is not a folder, is another user's, anybody may
// write in it, or this user cannot.  "" when it may be used, else why not.
std::string PrepareMonitorFolder(const std::string& dir);

// <dir>/node<N>.sock and the lock file beside it.
std::string NodeSocketPath(const std::string& dir, int node);
std::string NodeLockPath(const std::string& dir, int node);

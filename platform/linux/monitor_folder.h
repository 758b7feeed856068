// Where the monitor's sockets live, shared by the door that listens and the
// watcher that connects: HOST.CNF's MONITOR folder, else /run/lumodisk where
// this user may use it, else $XDG_RUNTIME_DIR/lumodisk for a user who is not
// root, else /tmp/lumodisk-<uid>.  Under it every board has a folder of its
// own, so that node 1 of one board never meets node 1 of another.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/host_config.h"

// The folders a door of this user tries, in order (one when HOST.CNF names
// it; none when the monitor is off).
std::vector<std::string> MonitorFolders(const HostConfig& config);

// The folders a watcher of this user looks in: the door's own, then the
// /tmp/lumodisk-<uid> folders of other users, whose doors it may be allowed
// to watch.
std::vector<std::string> WatchedFolders(const HostConfig& config);

// The user a default folder /tmp/lumodisk-<uid> is meant for; -1 for any
// other folder.
long FolderUser(const std::string& dir);

// The board's folder name under a monitor folder: the board's last word
// (letters, digits, '.', '-', '_') and a check of the whole name, short
// enough for a socket's path and the same for every node of the board.
std::string BoardPlace(const std::string& board);

// Makes the folder ready for a door's socket: created mode 0770 when it is
// missing; refused when it is a link or not a folder, is another user's,
// anybody may write in it, or this user cannot.  "" when it may be used,
// else why not.
std::string PrepareMonitorFolder(const std::string& dir);

// Whether a door's folder may be trusted by a watcher, the door being of
// user `door_uid` (its credentials on the socket): a folder (not a link)
// of that user or root that nobody else may write, a default folder only
// of the user it is named for, and the board's folder (`made_by_door`) the
// door's user's own unless the door is root.  "" when it may, else why not.
std::string TrustedFolder(const std::string& dir, uid_t door_uid, bool made_by_door);

// <dir>/node<N>.sock and the lock file beside it.
std::string NodeSocketPath(const std::string& dir, int node);
std::string NodeLockPath(const std::string& dir, int node);

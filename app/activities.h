// What the caller is doing, in the words the sysop's monitor shows beside
// the node's screen and in the node list.
#pragma once

#include "door/node_report.h"
#include "platform/services.h"

inline constexpr char kMainMenuActivity[] = "main menu";
inline constexpr char kAreaMenuActivity[] = "area menu";
inline constexpr char kListingActivity[] = "listing";
inline constexpr char kRestoreListActivity[] = "restore list";
inline constexpr char kRestoreRunningActivity[] = "restore running";
inline constexpr char kDownloadRunningActivity[] = "download running";
inline constexpr char kHelpActivity[] = "help";

// Every word the door reports, for the monitor and its watchers.  Their
// order is what the wire carries: a watcher of another build of this
// version reads the same places, so new words go at the end.
ActivityWords DoorActivityWords();

// The restore door's own state: its settings from LUMODISK.CNF, the area
// chosen last, and the activity log.
#pragma once

#include <string>

#include "platform/dos/dos_files.h"

struct DoorConfigRecord {
  std::string DoorSysDir;      // line 1
  std::string BbsNameLine;     // line 2 (the library's BbsName)
  std::string ConfigFlagLine;  // line 3 (the library's ConfigFlag)
  std::string FilesDrive;      // line 4
  std::string TapeProgramDir;  // line 5
  std::string RestoreDir;      // line 6
  std::string TapeBaseDir;     // line 7
  std::string WorkDir;         // line 8
  std::string UserInfoDir;     // line 9
  std::string AreaPath[10];    // lines 10 to 19, areas A to J
};

extern DoorConfigRecord DoorConfig;
// The path of the area chosen last: empty (never chosen), one blank (the area
// menu was entered and left without a choice) or a copy of an AreaPath.
extern std::string CurrentArea;
// ACTIVITY.LOG in WorkDir, open for appending from start-up to sign-off.
extern DosTextFile ActivityLog;

// The text that stands for an area that is not offered.
inline const char kAreaNotOffered[] = "DO NOT REMOVE THIS LINE";
// Entries of a command start with nine blanks and "* ".
inline const char kLogIndent[] = "         * ";

// Appends one entry (one line, one write) to the activity log.
void LogEntry(const std::string& entry);
// Reads the 19 lines of LUMODISK.CNF in the current directory.
void ReadLumodiskConfig(const std::string& name);
// Puts the application's state back to its start-of-program values (tests).
void ResetAppState();

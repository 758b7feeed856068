// The door's shared state: DoorState, shared by the application and the door
// library, and KitState, shared only among the library's modules.
#pragma once

#include <cstdint>
#include <string>

struct DoorStateRecord {
  int16_t ComPort = 0;          // DOOR.SYS line 1; 0 = local
  int16_t NodeNumber = 0;       // line 4, or 0 by the record-locking rule
  int16_t PageBell = 0;         // line 8
  int16_t SecurityLevel = 0;    // line 15
  int16_t MinutesLeft = 0;      // line 19
  int16_t AnsiMode = 0;         // line 20 "GR"
  int16_t PageLength = 0;       // line 21
  int16_t ExpertMode = 0;       // line 22 "Y"
  int16_t LocalMode = 0;        // 1 = nothing goes to the modem
  int16_t LineCount = 0;        // lines since the last MORE prompt
  int16_t MoreEnabled = 0;
  int16_t ConfigFlag = 0;       // configuration line 3 is 1
  int16_t MinutesNow = 0;
  int16_t TimeAdjust = 0;
  std::string MainDir;          // line 33
  std::string SysopName;        // line 35
  std::string DropDir;          // configuration line 1
  std::string BbsName;          // configuration line 2
  std::string UserName;         // line 10
  std::string CallingFrom;      // line 11
  std::string HomePhone;        // line 12
  std::string DataPhone;        // line 13
  std::string Password;         // line 14; shown only masked
  std::string LastCallDate;     // line 17
  std::string ExpirationDate;   // line 25
  std::string Crlf;
  int32_t BaudRate = 0;         // line 2
  int32_t PortSpeed = 0;        // line 5
  int32_t TimesOn = 0;          // line 16
  int32_t Uploads = 0;          // line 28
  int32_t Downloads = 0;        // line 29
  // Readings of ElapsedSeconds (the monotonic clock), not of local time.
  int32_t NowSeconds = 0;
  int32_t StartSeconds = 0;
  // What the BBS said on the command line, set before start-up reads the
  // drop file.
  std::string DropFile;         // --dropfile: read in place of DropDir's DOOR.SYS
  int16_t NodeOption = 0;       // --node: the node when the drop file has none
  int16_t LineGiven = 0;        // --line: 0 none, 1 a caller's line, 2 local
  int16_t Door32 = 0;           // the drop file read was a DOOR32.SYS
};

// KitState.TimeWarning: the five-minute warning's progress.
constexpr int16_t kWarningNotArmed = 0;
constexpr int16_t kWarningArmed = 1;
constexpr int16_t kWarningGiven = 2;
// KitState.MoreMode: the kind of MORE prompt.
constexpr int16_t kMoreAsk = 0;           // the Y/N/C prompt
constexpr int16_t kMoreAskRedisplay = 1;  // the Y/N/C/R prompt
constexpr int16_t kMorePause = 2;         // (any other value too) the press-any-key pause

struct KitStateRecord {
  int16_t TimeWarning = kWarningNotArmed;
  int16_t MoreMode = kMoreAsk;
  int16_t MoreRedisplay = 0;
  int16_t MoreAbort = 0;
  int16_t MoreNonStop = 0;
  int16_t StatusClockOn = 0;
  int16_t ChatActive = 0;
  int32_t LastKeySeconds = 0;   // an ElapsedSeconds reading
  std::string WarnMessage;
  std::string ClearSequence;
  std::string StartTimeText;
  std::string ClockText;
  std::string ExpiredMessage;
  // The sysop chat's word wrap (DOCHAT, WRAPWORD).
  int16_t WrapColumn = 0;
  int16_t ChatColumn = 0;
  int16_t WordPos = 0;
  std::string WordBuffer;
};

extern DoorStateRecord DoorState;
extern KitStateRecord KitState;

// Puts both records back to their start-of-program values (tests).
void ResetDoorState();

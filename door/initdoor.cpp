// INITDOOR: bringing the door up, in the one order that keeps every
// start-up message on the sysop's screen only.
#include "door/initdoor.h"

#include <cstdint>
#include <string>

#include "dev/console.h"
#include "dev/serial.h"
#include "dev/termination.h"
#include "door/access.h"
#include "door/carrier.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/failure.h"
#include "door/gettime.h"
#include "door/node_report.h"
#include "door/status.h"
#include "door/stopped.h"
#include "platform/dos/dos_files.h"
#include "platform/failure_report.h"
#include "platform/services.h"

namespace {

const std::string kCrLf = "\r\n";

void BuildTexts() {
  DoorState.Crlf = kCrLf;
  KitState.ExpiredMessage = kCrLf + kCrLf + "Your Time Has Expired!" + kCrLf;
  KitState.WarnMessage = kCrLf + "You Have Less Than 5 Minutes Left!" + kCrLf + kCrLf;
  KitState.ClearSequence = "\x1b[2J";
}

// The port failed to start: from here on nothing may go to the driver, so
// local mode comes before the message.
[[noreturn]] void PortFailed() {
  DoorState.LocalMode = 1;
  StartupFailed(kCrLf + kCrLf + "Could Not Initialize Communications Port" + kCrLf);
}

std::string SpeedRefused() {
  return "DOOR.SYS line 5: the port does not run at " + std::to_string(DoorState.PortSpeed) +
         " bit/s";
}

void OpenPort() {
  SetCarrierLostHook(CarrierLost);
  SetSendHeldHook(WhileSendHeld);
  if (DoorState.PortSpeed < 0) {
    NoteFailure(SpeedRefused());
    PortFailed();
  }
  const uint32_t speed = static_cast<uint32_t>(DoorState.PortSpeed);
  ClearFailure();
  if (ComOpen(static_cast<int16_t>(DoorState.ComPort - 1), speed) != kComDone) {
    // The line says why a device would not open; a port the driver does
    // not know never reaches it.
    if (FailureCause().empty()) {
      NoteFailure("DOOR.SYS line 1: COM" + std::to_string(DoorState.ComPort) +
                  " is no port of this door (COM1 or COM2)");
    }
    PortFailed();
  }
  if (ComSetLine(kComNoParity, 8) != kComDone) {
    ComClose();
    NoteFailure(SpeedRefused());
    PortFailed();
  }
}

// The note of the speed in use, when a real port lacks the drop file's.
std::string speed_note;

// A real port without the drop file's speed runs at the nearest lower one
// it has: the sysop's log and, at the end, stderr keep which.
void NoteSpeedInUse() {
  speed_note.clear();
  const uint32_t asked = ComState.Speed;
  const uint32_t in_use = ComSpeedInUse();
  if (DoorState.LocalMode != 0 || in_use == asked) return;
  speed_note = "Line speed " + std::to_string(asked) + " is not available on this port: using " +
               std::to_string(in_use);
  DiagnosticLine("line: " + speed_note);
  AddExitReport("lumodisk: " + speed_note);
}

// The diagnostic log's first line of a call: which drop file, who, how fast,
// on which line, and the account whose rights the door's files meet.
void LogStart() {
  DosError error = DosError::kNone;
  const std::string path = DropFilePath();
  std::string drop = DosHostPath(path, &error);
  if (error != DosError::kNone) drop = path;
  std::string line = "local";
  if (DoorState.LocalMode == 0 && Sys.serial != nullptr && !Sys.serial->LineName().empty()) {
    // A line the BBS handed over, as --line would name it.
    line = Sys.serial->LineName();
    if (Sys.serial->Telnet()) line += " (telnet)";
  } else if (DoorState.LocalMode == 0) {
    line = "COM";
    line += std::to_string(DoorState.ComPort);
    if (Sys.serial != nullptr && !Sys.serial->DevicePath().empty()) {
      line += ' ';
      line += Sys.serial->DevicePath();
    }
  }
  DiagnosticLine("start: " + drop + ", " + DoorState.UserName + ", " +
                 std::to_string(DoorState.BaudRate) + " bps, " + line + ", running as " +
                 DiagnosticAccount());
}

}  // namespace

void InitDoor() {
  SetTerminationHook(StoppedBySystem);
  BuildTexts();
  DoorState.LineCount = 0;
  KitState.TimeWarning = kWarningNotArmed;
  ClearLocalScreen();
  DoorPrint("\x1b[0;1;33m");   // LocalMode is still 1: the local screen only
  SetCursorShape(kCursorShown);

  DoorState.NowSeconds = ElapsedSeconds();
  DoorState.StartSeconds = DoorState.NowSeconds;
  KitState.StartTimeText = TimeText().substr(0, 5);

  if (ReadDropFile() != 0) StartupFailed(kCrLf + kCrLf + "Could Not Read DOOR.SYS" + kCrLf);
  SetDiagnosticNode(DoorState.NodeNumber);
  // Before the line and every file: a node that is running already is
  // left alone.
  ListenForWatchers();
  if (DoorState.LocalMode == 0) OpenPort();
  LogStart();

  StatusLine(kStatusNormal);
  // The break keys: on DOS this step points the Ctrl-Break interrupt at
  // BreakHandler.  Here the console runs raw with SIGINT ignored, so Ctrl-C
  // reaches the door as a plain byte and there is nothing to install.
  ClearScreen();
  NoteSpeedInUse();
}

void ShowLineSpeedNote() {
  if (speed_note.empty()) return;
  const int16_t local = DoorState.LocalMode;
  DoorState.LocalMode = 1;
  DoorPrint(kCrLf + speed_note + kCrLf);
  DoorState.LocalMode = local;
}

// Kept as the routine that does nothing: Ctrl-Break and Ctrl-C leave the
// door running.  The console's raw mode already sees to that on Linux.
void BreakHandler() {}

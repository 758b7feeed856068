// LEAVE: the normal way out, handing the line back to the BBS.
#include "door/leave.h"

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/gettime.h"
#include "platform/dos/dos_files.h"
#include "platform/services.h"

void LeaveDoor() {
  AnsiPrint("\x1b[0;1;33m");
  SetTextAttribute(14);   // yellow on black for whatever the BBS prints next
  DoorPrint("\r\n\r\nReturning to " + DoorState.BbsName + ".\r\n");
  Delay(1);
  // ComClose leaves DTR up: the caller stays on line for the BBS.
  if (DoorState.LocalMode == 0) ComClose();
  DosCloseAllFiles();
  SetCursor(0);
  EndProgram(0);
}

#include "door/stopped.h"

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "platform/dos/dos_files.h"
#include "platform/services.h"

void StoppedBySystem() {
  // As after a lost carrier, nothing more goes to the caller: a send could
  // stall on a flow-controlled line or find the carrier gone and end the door
  // another way.  The port closes with DTR up, so the BBS takes the caller
  // back; local mode comes first so the message cannot reach the driver.
  if (DoorState.LocalMode == 0) ComClose();
  DoorState.LocalMode = 1;
  DoorState.MoreEnabled = 0;
  DoorPrint("\r\n\r\nDoor stopped by the system.\r\n\r\n");
  DosCloseAllFiles();
  EndProgram(1);
}

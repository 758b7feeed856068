// CARRIER: the way out when the caller hangs up.  The serial driver calls
// this from inside a send or a read, the moment it finds the carrier gone.
#include "door/carrier.h"

#include "dev/console.h"
#include "dev/serial.h"
#include "door/door_state.h"
#include "platform/services.h"

void CarrierLost() {
  DiagnosticLine("lost carrier");
  ComClose();
  // Local mode before the message: a send would test the carrier again and
  // come straight back here.
  DoorState.LocalMode = 1;
  DoorPrint("\r\n\r\nLost Carrier!\r\n\r\n");
  EndProgram(0);
}

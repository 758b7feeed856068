// ResetEveryRecord for one test binary.  Each binary links the layers up to
// its own (LUMO_TEST_LAYER: 0 platform, 1 dev, 2 door, 3 app), and resets
// the records those hold.
#include "tests/every_record.h"

#include "platform/failure_report.h"
#include "platform/pc/text_screen.h"

#if LUMO_TEST_LAYER >= 1
#include "dev/console_internal.h"
#include "dev/serial.h"
#endif
#if LUMO_TEST_LAYER >= 2
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/timcred.h"
#endif
#if LUMO_TEST_LAYER >= 3
#include "app/door_config.h"
#endif

void ResetEveryRecord() {
  // A failure's cause and report are the program's, kept until it ends;
  // each test is a program of its own.
  ClearFailure();
  ClearExitReport();
  Screen = TextScreen();
#if LUMO_TEST_LAYER >= 1
  ComState = ComStateRecord();
  ResetIdleCarrierCheck();
#endif
#if LUMO_TEST_LAYER >= 2
  ResetDoorState();
  ResetStatusClock();
  ResetTimeCredit();
#endif
#if LUMO_TEST_LAYER >= 3
  ResetAppState();
#endif
}

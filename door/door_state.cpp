/*
 * Defines the two shared records; a reset assigns defaults in place, so their addresses hold.
 */
#include "door/door_state.h"

DoorStateRecord DoorState;
KitStateRecord KitState;

void ResetDoorState() {
  DoorState = DoorStateRecord();
  KitState = KitStateRecord();
}

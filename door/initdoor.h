// INITDOOR: bringing the door up.
#pragma once

void InitDoor();
// Ctrl-Break and Ctrl-C do nothing.
void BreakHandler();

// INITDOOR: bringing the door up.
#pragma once

void InitDoor();
// A real port without the drop file's speed runs at the nearest lower one it
// has: InitDoor logs that, and this shows it on the local screen only.  The
// restore door calls it once its title screen has cleared the screen, so
// the sysop sees it.
void ShowLineSpeedNote();
// Ctrl-Break and Ctrl-C do nothing.
void BreakHandler();

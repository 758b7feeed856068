// One reset for every global record of the door, so that each test starts
// from the state the program starts in, whatever the test before it left.
// Every fixture calls it (FakePlatformTest::SetUp does), never a hand-made
// reset of its own.
#pragma once

// DoorState, KitState, DoorConfig, ComState, the local screen, and the
// modules' own memory of the run (the status clock, the open time credit,
// the last carrier test, the current area, ACTIVITY.LOG, the failure's
// cause and the exit report): each as the program starts with it, for as
// many of them as the test binary's layers hold.
void ResetEveryRecord();

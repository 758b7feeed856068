// The Linux answers to what lumodisk --check asks of the machine.  Linked
// into the program with main() alone, as the other Linux implementations
// are chosen there.
#pragma once

#include "app/board_check.h"

MachineProbe* NewLinuxMachineProbe();

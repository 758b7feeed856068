// What the console keeps between calls, for tests that start it afresh.
#pragma once

// Forgets when the idle wait last tested the carrier.
void ResetIdleCarrierCheck();

// STATUS: the sysop's two status rows.
#pragma once

#include <cstdint>

// StatusLine's modes; any other value changes nothing visible.
constexpr int16_t kStatusNormal = 0;     // blank both rows, the normal status with the clock
constexpr int16_t kStatusRefresh = 1;    // the same, written over it when it is already up
constexpr int16_t kStatusKeyLegend = 2;  // the sysop's keys
constexpr int16_t kStatusCaller = 4;     // the caller's details
void StatusLine(int16_t mode);

// What the door's and the app's tests share: counting a text in what was
// sent or shown, the caller's allowance, and the local screen as one text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door_state.h"
#include "door/gettime.h"
#include "platform/pc/text_screen.h"

// How often what stands in text, overlapping ones counted.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The caller's allowance counted from now.  GetKey runs the time limit at
// every poll, so a test that reads keys gives the caller some time first.
inline void GiveMinutes(int16_t minutes) {
  DoorState.MinutesLeft = minutes;
  DoorState.TimeAdjust = 0;
  DoorState.StartSeconds = ElapsedSeconds();
  DoorState.NowSeconds = DoorState.StartSeconds;
  KitState.LastKeySeconds = DoorState.StartSeconds;
}

inline void CallerHasAnHour() { GiveMinutes(60); }

// Every row of the local screen, each followed by row_end.
inline std::string WholeScreen(const std::string& row_end = "\n") {
  std::string all;
  for (int r = 0; r < TextScreen::kRows; ++r) all += ScreenRowText(r) + row_end;
  return all;
}

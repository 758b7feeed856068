// DOORKIT: the core of the door library: output and input.
#pragma once

#include <cstdint>
#include <string>

#include "door/keycodes.h"

// Output.
void AnsiPrint(const std::string& text);
void BackSpaces(int16_t count);
void ClearScreen();
void NewLines(int16_t count);
void PrintLine(const std::string& text, int16_t bell, int16_t newline);

// Input.
KeyCode GetKey();
void InputLine(std::string& field);
std::string TrimField(const std::string& text);
void CheckInactivity();
// The start of a wait for the caller's answer: once what was sent has left
// the port (the caller sees the question), the inactivity limit counts.
void BeginCallerWait();
void CheckTimeLeft();
void RefreshStatusClock();
// Forgets RefreshStatusClock's own start flag and reading (tests).
void ResetStatusClock();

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
// PrintLine's two flags; only the value 1 rings or ends the line.
constexpr int16_t kNoBell = 0;
constexpr int16_t kRingBell = 1;   // byte 7 to the caller after the text
constexpr int16_t kSameLine = 0;
constexpr int16_t kNewLine = 1;    // one line end after the text
void PrintLine(const std::string& text, int16_t bell, int16_t newline);

// Input.
KeyCode GetKey();
void InputLine(std::string& field);
std::string TrimField(const std::string& text);
void CheckInactivity();
// The idle wait between two polls for a key: the door sleeps until the next
// second at which a rule of the wait acts, or a key comes.
void WaitForKeyOrDue();
// The start of a wait for the caller's answer: once what was sent has left
// the port (the caller sees the question), the inactivity limit counts.
void BeginCallerWait();
// While a page runs, the local F10 answers it as Ctrl-F10 does: the Linux
// console's default keymap sends the same bytes for both, and a chat started
// by F10 would leave the page running.
void SetPageRunning(bool running);
bool PageRunning();
void CheckTimeLeft();
// While a send is held back because the caller takes no bytes: the sysop's
// F8, status and time keys and the end of the caller's time still act (the
// serial driver's held hook).
void WhileSendHeld();
void RefreshStatusClock();
// Forgets RefreshStatusClock's own start flag and reading (tests).
void ResetStatusClock();

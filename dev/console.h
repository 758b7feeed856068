// The local console: the self-scrolling output window on rows 0 to 22, the
// sysop's status rows 23 and 24, and the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Shows the text in the window and then, unless the bound local-only flag is
// set, sends the same bytes to the modem.
void DoorPrint(const std::string& text);
// DoorPrint for the echo of a typed key (or the erasure that answers one):
// it goes to the caller at once, past any gathering of sends, before the
// sysop's terminal hears of it, and the sysop's terminal is drawn with it
// once the line has been quiet a moment (any other output drawn after it
// ends that wait).
void DoorEcho(const std::string& text);
void BindLocalOnlyFlag(int16_t* flag);
void ClearWindow();
void ClearLocalScreen();
uint16_t GetCursor();                  // row * 256 + column
void SetCursor(uint16_t position);
// SetCursorShape's flags: a low byte of 0 hides the cursor, any other shows it.
constexpr int16_t kCursorHidden = 0;
constexpr int16_t kCursorShown = 1;
void SetCursorShape(int16_t flag);
void WriteAtCursor(const std::string& text);
// Blanks rows top to bottom, all 80 columns, with the attribute given (the
// status rows take 0x70); the cursor stays where it is.
void BlankRows(int top, int bottom, uint8_t attribute);
int16_t LocalReadKey();                // KeyCode: character, or 256 + scan code
uint16_t LocalKeyWaiting();            // 0, or scan code * 256 + character
// The KeyCode of a BIOS keystroke word: its character, or 256 + its scan
// code when the character byte is 0.
int16_t KeyCodeOfWord(uint16_t word);

// The window only, never the modem: what child programs print.
void LocalPrint(const char* bytes, size_t count);
// The colour of text written from now on (LeaveDoor sets yellow on black).
void SetTextAttribute(uint8_t attribute);

// The wait between two polls of GetKey: draws the screen (after a typed
// key's echo, once the caller's side is quiet for a moment), then sleeps
// until a local key, a received byte or a watcher arrives, or max_ms have passed
// (kNoDeadline: the caller has none of its own).  It wakes sooner when the
// keyboard has a key due (a lone ESC) and, on a line whose carrier it must
// ask for, at the next second.  At most once a second it tests the carrier
// of an open port.
constexpr int kNoDeadline = -1;
void IdleWaitForInput(int max_ms = kNoDeadline);

// The main command loop, the page command and the sign-off.
#pragma once

#include <string>

void MainCommandLoop();
// The prompt of one pass, built from MinutesNow and AnsiMode.
std::string MainPrompt();
// The page command: the sysop page with the speaker on.
void PageCommand();
// The red refusal of an answer that names no command.
void InvalidResponse();

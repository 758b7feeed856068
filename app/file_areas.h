// The file areas: the area menu and the file listing.
#pragma once

#include <string>

void AreaMenu();
void FileListing();
// The area menu's prompt, built from MinutesNow and AnsiMode.
std::string AreaPrompt();

// The file areas: the area menu and the file listing.
#pragma once

#include <string>

void AreaMenu();
void FileListing();
// The area menu's prompt, built from MinutesNow and AnsiMode.
std::string AreaPrompt();
// true when CurrentArea is one of the areas LUMODISK.CNF offers: not empty or
// blank (no area chosen), not the marker of an area that is not offered.
// Only such an area may stand in the names the tape is asked for.
bool CurrentAreaOffered();

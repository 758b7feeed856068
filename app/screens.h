// The title screen at start-up and the sign-off screen that ends the call.
#pragma once

#include <string>

void TitleScreen();
[[noreturn]] void SignOffScreen();
// Box-drawing art written with stand-in letters, turned into code page 437.
std::string BoxArt(const std::string& sketch);

// SHOWFILE: text file display under the MORE pager.
#pragma once

#include <string>

void ShowFile(const std::string& name);

// The online help: eight built-in pages, one per command of the main prompt.
#pragma once

#include <string>
#include <vector>

struct HelpEntry {
  std::string letter;
  std::string heading_rest;
  std::vector<std::string> body;
};

const std::vector<HelpEntry>& HelpEntries();
void OnlineHelp();

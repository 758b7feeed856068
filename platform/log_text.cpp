/*
 * Works on a copy and masks bytes in place, keeping the length.
 */
#include "platform/log_text.h"

std::string OneLogLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}

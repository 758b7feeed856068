#include "app/line_telnet.h"

#include <array>
#include <cctype>
#include <string_view>

namespace {

// BBS packages that write comm type 2 ("telnet") for a socket of their own
// between the caller and the door: they have taken the telnet commands out
// of the caller's input and double IAC on the door's output themselves.
// Matched at the start of line 4, ignoring case.
constexpr std::array<std::string_view, 1> kPassThroughBbses = {
    "Synchronet",  // its "Socket" I/O method, a loopback pass-through
};

bool StartsWithIgnoringCase(const std::string& text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(head[i])))
      return false;
  }
  return true;
}

}  // namespace

bool BbsTakesTelnetOut(const std::string& bbs_name) {
  const size_t start = bbs_name.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  const std::string name = bbs_name.substr(start);
  for (std::string_view bbs : kPassThroughBbses) {
    if (StartsWithIgnoringCase(name, bbs)) return true;
  }
  return false;
}

bool LineCarriesTelnet(const TelnetFacts& facts) {
  if (facts.option) return *facts.option;
  if (facts.host != HostSwitch::kAuto) return facts.host == HostSwitch::kYes;
  // A pty, a pipe or a TCP port the BBS hands over has had telnet taken off.
  return facts.door32_telnet && !BbsTakesTelnetOut(facts.bbs_name);
}

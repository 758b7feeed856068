// Whether the caller's line carries telnet.  Telnet commands sent on a line
// that carries none reach the caller as data and spoil a transfer (IAC
// doubled twice), so the door speaks it only where it is known to be there.
#pragma once

#include <optional>
#include <string>

#include "platform/host_config.h"

struct TelnetFacts {
  std::optional<bool> option;           // --telnet / --no-telnet
  HostSwitch host = HostSwitch::kAuto;  // HOST.CNF TELNET
  bool door32_telnet = false;           // the line is a DOOR32.SYS comm type 2 handle
  std::string bbs_name;                 // DOOR32.SYS line 4
};

// The command line wins, then HOST.CNF; left to the door, only a DOOR32.SYS
// telnet handle from a BBS not known to take telnet out itself carries it.
bool LineCarriesTelnet(const TelnetFacts& facts);

// true when DOOR32.SYS line 4 names a BBS whose comm type 2 handle is a
// pass-through that carries plain bytes.
bool BbsTakesTelnetOut(const std::string& bbs_name);

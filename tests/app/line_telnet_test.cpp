/*
 * Checks how the door decides whether its line carries telnet: one test covers recognising a BBS
 * by its name text, the other the full decision from a TelnetFacts record. Both work on plain
 * values, with no socket or file opened.
 */
#include "app/line_telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// DOOR32.SYS line 4 as two BBS packages on Linux write it, and others.
TEST(LineTelnet, BbsesWhosePassThroughCarriesNoTelnet) {
  EXPECT_TRUE(BbsTakesTelnetOut("Synchronet BBS for Linux  Version 3.22a"));
  // Leading blanks and letter case don't matter, but the whole word must be there: "Synchro" below
  // is refused.
  EXPECT_TRUE(BbsTakesTelnetOut("  synchronet"));
  EXPECT_FALSE(BbsTakesTelnetOut("Lumodisk Test BBS"));  // a board's own name
  EXPECT_FALSE(BbsTakesTelnetOut("Synchro"));
  EXPECT_FALSE(BbsTakesTelnetOut(""));
}

TEST(LineTelnet, CommandLineThenHostCnfThenWhatTheDropFileKnows) {
  struct Case {
    std::string name;
    TelnetFacts facts;
    bool telnet;
  };
  const std::string sbbs = "Synchronet BBS for Linux  Version 3.22a";
  // Each record holds the command-line switch (nullopt when not given), the HOST.CNF setting,
  // whether the handle is telnet, and the BBS name. The first that decides wins: with true and kNo
  // the answer is true.
  const std::vector<Case> cases = {
      {"a telnet handle", {std::nullopt, HostSwitch::kAuto, true, "Some BBS"}, true},
      {"Synchronet's socket", {std::nullopt, HostSwitch::kAuto, true, sbbs}, false},
      {"no telnet handle", {std::nullopt, HostSwitch::kAuto, false, "Some BBS"}, false},
      {"HOST.CNF no", {std::nullopt, HostSwitch::kNo, true, "Some BBS"}, false},
      {"HOST.CNF yes", {std::nullopt, HostSwitch::kYes, false, ""}, true},
      {"--telnet over HOST.CNF", {true, HostSwitch::kNo, false, ""}, true},
      {"--telnet on Synchronet", {true, HostSwitch::kAuto, true, sbbs}, true},
      {"--no-telnet", {false, HostSwitch::kYes, true, "Some BBS"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LineCarriesTelnet(c.facts), c.telnet) << c.name;
}

}  // namespace

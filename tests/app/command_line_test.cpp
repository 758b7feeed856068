/*
 * Checks how ParseCommandLine turns a list of words into a CommandLine, or refuses it with a
 * reason. Cases that must parse go through Parsed(), which hands back the filled result for field
 * checks. Refusals sit in one table and are compared word for word. The last test holds the usage
 * text to the list of options.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A refusal is recorded with the parser's reason but does not stop the test: gtest's ASSERT macros
// cannot be used in a function that returns a value. The caller then checks whatever the parser
// left in the result.
CommandLine Parsed(const std::vector<std::string>& args) {
  CommandLine cl;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, &cl, &error)) << error;
  return cl;
}

TEST(CommandLine, NoArgumentsStartsAsADosDoorDid) {
  const CommandLine cl = Parsed({});
  EXPECT_TRUE(cl.directory.empty());
  EXPECT_TRUE(cl.dropfile.empty());
  EXPECT_TRUE(cl.line.empty());
  EXPECT_FALSE(cl.node);
  EXPECT_FALSE(cl.telnet);
  EXPECT_FALSE(cl.watch || cl.help || cl.version || cl.read_only || cl.check);
}

TEST(CommandLine, CheckTakesTheOptionsThatPlaceTheBoard) {
  const CommandLine cl = Parsed({"--check", "--directory", "/srv/bbs/door", "--dropfile", "D32"});
  EXPECT_TRUE(cl.check);
  EXPECT_EQ(cl.directory, "/srv/bbs/door");
  EXPECT_EQ(cl.dropfile, "D32");
}

// Both spellings must give the same kind of value, and the short letters stand for the long names.
// A value may itself hold colons, as the tcp line does, and arrives uncut.
TEST(CommandLine, ValuesTakeTheNextWordOrFollowAnEqualsSign) {
  const CommandLine a = Parsed({"--directory", "/srv/bbs/door", "--dropfile=/tmp/n1/DOOR32.SYS",
                                "--node", "3", "--line=tcp:127.0.0.1:2323", "--no-telnet"});
  EXPECT_EQ(a.directory, "/srv/bbs/door");
  EXPECT_EQ(a.dropfile, "/tmp/n1/DOOR32.SYS");
  EXPECT_EQ(a.node, 3);
  EXPECT_EQ(a.line, "tcp:127.0.0.1:2323");
  EXPECT_EQ(a.telnet, false);
  const CommandLine b = Parsed({"-d", "x", "-f", "y", "-n", "12", "-l", "stdio", "--telnet"});
  EXPECT_EQ(b.directory, "x");
  EXPECT_EQ(b.dropfile, "y");
  EXPECT_EQ(b.node, 12);
  EXPECT_EQ(b.line, "stdio");
  EXPECT_EQ(b.telnet, true);
}

// The node after --watch may be left out, so the next word decides: "4" is taken as the node, and
// without one watch_node stays unset.
TEST(CommandLine, WatchTakesAnOptionalNode) {
  const CommandLine list = Parsed({"--watch"});
  EXPECT_TRUE(list.watch);
  EXPECT_FALSE(list.watch_node);
  EXPECT_EQ(Parsed({"--watch", "4"}).watch_node, 4);
  EXPECT_EQ(Parsed({"--watch=7", "--read-only"}).watch_node, 7);
  // A following word that is not a number is the next option, not the node.
  const CommandLine ro = Parsed({"--watch", "--read-only"});
  EXPECT_TRUE(ro.read_only);
  EXPECT_FALSE(ro.watch_node);
}

TEST(CommandLine, LastOfTelnetAndNoTelnetWins) {
  EXPECT_EQ(Parsed({"--telnet", "--no-telnet"}).telnet, false);
  EXPECT_EQ(Parsed({"--no-telnet", "--telnet"}).telnet, true);
}

// Limits are tried from both sides: 0 and -1 below, 32768 just past the top. "--watch 40000" is
// refused rather than passed over, because a numeric word counts as the node even when out of
// range. "--line=" does give a value, an empty one, so it gets the list of line kinds instead of
// "needs an argument".
TEST(CommandLine, BadOptionsAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"extra"}, "unexpected argument \"extra\""},
      {{""}, "unexpected argument \"\""},
      {{"--directory"}, "option --directory needs an argument"},
      {{"--dropfile"}, "option --dropfile needs an argument"},
      {{"--node", "0"}, "option --node needs a node number from 1 to 32767, not \"0\""},
      {{"--node", "two"}, "option --node needs a node number from 1 to 32767, not \"two\""},
      {{"--node=-1"}, "option --node needs a node number from 1 to 32767, not \"-1\""},
      {{"--node", "123456"}, "option --node needs a node number from 1 to 32767, not \"123456\""},
      {{"--node", "32768"}, "option --node needs a node number from 1 to 32767, not \"32768\""},
      {{"--watch", "40000"}, "option --watch needs a node number from 1 to 32767, not \"40000\""},
      {{"--watch=x"}, "option --watch needs a node number from 1 to 32767, not \"x\""},
      {{"--line="}, "option --line needs a line: stdio, fd:N, tcp:HOST:PORT, local or a device"},
      {{"--help=yes"}, "option --help takes no argument"},
      {{"--read-only"}, "option --read-only goes with --watch"},
      {{"--check=all"}, "option --check takes no argument"},
      {{"--check", "--watch"}, "option --check does not go with --watch"},
  };
  for (const Case& c : cases) {
    CommandLine cl;
    std::string error;
    // A failure prints the first word, so each case needs at least one.
    EXPECT_FALSE(ParseCommandLine(c.args, &cl, &error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
}

// The list is kept by hand: a new option is only covered once it is added here.
TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* option :
       {"--directory", "--dropfile", "--node", "--line", "--telnet", "--no-telnet", "--watch",
        "--read-only", "--check", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; what follows the name and blank is left open.
  EXPECT_EQ(VersionText().rfind("lumodisk ", 0), 0u);
}

}  // namespace

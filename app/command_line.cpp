/*
 * Turns the program's argument words into one CommandLine record and supplies the help and version
 * texts. One loop walks the words by index, and each word is wrapped in an Option that shares that
 * index, so an option that takes the following word moves the loop past it. The flag table is
 * tried first, then the options with their own handling. The first failure ends the parse with its
 * message in *error, and rules between options wait until every word is read.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#ifndef LUMODISK_VERSION
// Must be a quoted string, since VersionText joins it to text; a value defined by the build takes
// precedence.
#define LUMODISK_VERSION "0.0"
#endif

namespace {

// The door keeps the node in a 16-bit field, as DOOR.SYS line 4 gives it.
constexpr int kMaxNode = 32767;

// A whole decimal number from 0 to 99999, nothing around it.
bool ParseCount(const std::string& text, int* value) {
  // Five digits at most keep the number well inside an int for atoi. Leading zeros count towards
  // the length: "00007" gives 7, "000007" is refused.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::atoi(text.c_str());
  return true;
}

// "--name=value" or "--name value": the value, consuming the next word when
// the option has no "=".  false when there is none.
bool TakeValue(const std::vector<std::string>& args, size_t* i, const std::string& name,
               const std::string& arg, std::string* value) {
  // For "--node=5" the name has 6 characters, arg[6] is "=" and the value starts at 7. "--node="
  // succeeds with an empty value, so callers that need text must test for it.
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    *value = arg.substr(name.size() + 1);
    return true;
  }
  // The next word is taken whatever it looks like: "--line --check" makes "--check" the line.
  if (*i + 1 >= args.size()) return false;
  *value = args[++*i];
  return true;
}

// The option's name without "=value".
std::string OptionName(const std::string& arg) {
  // Only the first "=" splits, so "--directory=a=b" keeps "a=b" as its value.
  const size_t eq = arg.find('=');
  return eq == std::string::npos ? arg : arg.substr(0, eq);
}

// The option at args[*i] being read: its name, and where its value comes
// from.  What is wrong goes to *error.
struct Option {
  const std::vector<std::string>& args;
  size_t* i;
  std::string* error;
  // Bound when the Option is built, so it still names the option's own word after TakeValue has
  // moved *i. It must stay declared after args and i, which its initializer reads.
  const std::string& arg = args[*i];
  const std::string name = OptionName(arg);

  // The lengths differ exactly when an "=" was found, so "--watch=" counts as having a value, an
  // empty one.
  bool HasInlineValue() const { return name.size() != arg.size(); }

  // The option's value in *value; false when it has none.
  bool ValueOf(std::string* value) const {
    if (TakeValue(args, i, name, arg, value)) return true;
    *error = "option " + name + " needs an argument";
    return false;
  }

  // false when the option was given a value it does not take.
  bool NoValue() const {
    if (!HasInlineValue()) return true;
    *error = "option " + name + " takes no argument";
    return false;
  }
};

bool TakeLine(const Option& o, CommandLine* out) {
  if (!o.ValueOf(&out->line)) return false;
  if (!out->line.empty()) return true;
  *o.error = "option --line needs a line: stdio, fd:N, tcp:HOST:PORT, local or a device";
  return false;
}

bool TakeNode(const Option& o, CommandLine* out) {
  std::string text;
  if (!o.ValueOf(&text)) return false;
  int node = 0;
  // ParseCount lets 0 and 32768 to 99999 through, so the range is tested here as well. The comma
  // makes the result true after the assignment.
  if (ParseCount(text, &node) && node >= 1 && node <= kMaxNode) return (out->node = node, true);
  *o.error = "option --node needs a node number from 1 to " + std::to_string(kMaxNode) +
             ", not \"" + text + "\"";
  return false;
}

bool TakeWatch(const Option& o, CommandLine* out) {
  out->watch = true;
  // The node is optional: --watch=N, or a following word that is a number.
  std::string text;
  int ignored = 0;
  // A value after "=" must be a valid node, but a following word is taken only if it is all
  // digits. "--watch 3" uses the 3, "--watch --read-only" leaves the second word for the loop, and
  // "--watch 0" takes the 0 and then refuses it.
  if (o.HasInlineValue()) {
    text = o.arg.substr(o.name.size() + 1);
  } else if (*o.i + 1 < o.args.size() && ParseCount(o.args[*o.i + 1], &ignored)) {
    text = o.args[++*o.i];
  } else {
    return true;
  }
  int node = 0;
  if (ParseCount(text, &node) && node >= 1 && node <= kMaxNode)
    return (out->watch_node = node, true);
  *o.error = "option --watch needs a node number from 1 to " + std::to_string(kMaxNode) +
             ", not \"" + text + "\"";
  return false;
}

// The options that take no value and set one flag.  *known: the option is
// one of them.
bool TakeSwitch(const Option& o, CommandLine* out, bool* known) {
  static const struct {
    const char* name;
    const char* short_name;
    bool CommandLine::*flag;
  } kSwitches[] = {{"--help", "-h", &CommandLine::help},
                   {"--version", "-V", &CommandLine::version},
                   {"--read-only", nullptr, &CommandLine::read_only},
                   {"--check", nullptr, &CommandLine::check}};
  for (const auto& option : kSwitches) {
    // The null test must come first, because a std::string cannot be compared with a null pointer.
    const bool short_one = option.short_name != nullptr && o.name == option.short_name;
    if (o.name != option.name && !short_one) continue;
    *known = true;
    // The assignment itself yields true. With an unwanted value, as in "--help=x", the flag stays
    // unset and NoValue's message stands, because *known is already true.
    return o.NoValue() && (out->*option.flag = true);
  }
  *known = false;
  return false;
}

bool ParseOne(const std::vector<std::string>& args, size_t* i, CommandLine* out,
              std::string* error) {
  const Option o{args, i, error};
  const std::string& name = o.name;
  bool known = false;
  const bool taken = TakeSwitch(o, out, &known);
  // Without this return a refused switch would fall through to the end and have its message
  // replaced by "unknown option".
  if (known) return taken;
  // Of several telnet options the last one wins. The comma expression reports success even where
  // the stored value is false.
  if (name == "--telnet") return o.NoValue() && (out->telnet = true, true);
  if (name == "--no-telnet") return o.NoValue() && (out->telnet = false, true);
  if (name == "--directory" || name == "-d") return o.ValueOf(&out->directory);
  if (name == "--dropfile" || name == "-f") return o.ValueOf(&out->dropfile);
  if (name == "--line" || name == "-l") return TakeLine(o, out);
  if (name == "--node" || name == "-n") return TakeNode(o, out);
  if (name == "--watch" || name == "-w") return TakeWatch(o, out);
  // A lone "-" or an empty word is an unexpected argument. Short options are not joined to their
  // values: "-n5" is unknown, while "-n 5" and "-n=5" both work.
  if (o.arg.size() > 1 && o.arg[0] == '-') {
    *error = "unknown option " + name;
  } else {
    *error = "unexpected argument \"" + o.arg + "\"";
  }
  return false;
}

}  // namespace

// *out starts from the defaults, so nothing remains of an earlier parse; after a failure it may
// hold the options read before the bad one.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out,
                      std::string* error) {
  *out = CommandLine{};
  for (size_t i = 0; i < args.size(); ++i) {
    if (!ParseOne(args, &i, out, error)) return false;
  }
  // Tested after the loop so that the order does not matter: "--read-only --watch" is as good as
  // "--watch --read-only".
  if (out->read_only && !out->watch) {
    *error = "option --read-only goes with --watch";
    return false;
  }
  if (out->check && out->watch) {
    *error = "option --check does not go with --watch";
    return false;
  }
  return true;
}

// Written by hand, not built from kSwitches or the names in ParseOne, so a new or renamed option
// has to be changed here too.
std::string UsageText() {
  return "Usage: lumodisk [OPTION]...\n"
         "The restore door: lets one caller pick files, have them restored from tape\n"
         "and download them by Zmodem.  With no options it reads LUMODISK.CNF and\n"
         "HOST.CNF in the current directory and DOOR.SYS from LUMODISK.CNF's line 1.\n"
         "\n"
         "  -d, --directory DIR     change to DIR first, as if started there\n"
         "  -f, --dropfile PATH     the drop file to read: DOOR.SYS or DOOR32.SYS\n"
         "  -n, --node N            the node number when the drop file has none\n"
         "  -l, --line LINE         where the caller is: stdio, fd:N, tcp:HOST:PORT,\n"
         "                          local, or a serial device or pty\n"
         "      --telnet            the line carries telnet\n"
         "      --no-telnet         the line carries no telnet\n"
         "  -w, --watch [N]         show node N's screen here and take the sysop's\n"
         "                          keys; without N, list the running nodes\n"
         "      --read-only         with --watch: look, send no keys\n"
         "      --check             check the set-up as a call would meet it, one\n"
         "                          line per check, and exit: 0 when all pass\n"
         "  -h, --help              show this help and exit\n"
         "  -V, --version           show the version and exit\n"
         "\n"
         "Files: LUMODISK.CNF, HOST.CNF (optional), DOOR.SYS or DOOR32.SYS,\n"
         "USERINFO.DAT; writes ACTIVITY.LOG and its work files in WorkDir.\n"
         "\n"
         "Exit status: 0 after a normal sign-off or a lost carrier; 1 after an error\n"
         "or a start-up failure (with --check: a check that found a problem); 2 for\n"
         "a bad option or argument.\n";
}

std::string VersionText() { return std::string("lumodisk ") + LUMODISK_VERSION + "\n"; }

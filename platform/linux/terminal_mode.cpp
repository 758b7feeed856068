#include "platform/linux/terminal_mode.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool saved = false;
int saved_fd = -1;
termios original{};

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// The locale the environment asks for: LC_ALL, then LC_CTYPE, then LANG.
const char* EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

bool AsksForUtf8OrNothing(const char* name) {
  if (*name == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
  return strcasestr(name, "utf-8") != nullptr || strcasestr(name, "utf8") != nullptr;
}

bool DecideUtf8() {
  // LC_CTYPE only: the door's numbers are printed the same in every locale.
  if (std::setlocale(LC_CTYPE, "") != nullptr && CodesetIsUtf8()) return true;
  // A sysop whose environment names no locale (a bare ssh session, a service)
  // almost always sits at a UTF-8 terminal; one who chose a single-byte
  // locale gets ASCII, which every terminal shows.
  if (!AsksForUtf8OrNothing(EnvironmentLocale())) return false;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

}  // namespace

void TakeTerminal(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  if (!saved) {
    saved = true;
    saved_fd = fd;
    original = t;
    std::atexit(GiveTerminalBack);
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

void GiveTerminalBack() {
  if (saved) tcsetattr(saved_fd, TCSANOW, &original);
}

void IgnoreBreakSignals() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
}

bool TerminalUtf8() {
  static const bool utf8 = DecideUtf8();
  return utf8;
}

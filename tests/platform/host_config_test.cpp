// HOST.CNF: settings, comments, blanks and case, and the message for a line
// that is wrong.
#include "platform/host_config.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Gives each test a scratch folder of its own, so that a HOST.CNF written by one is not seen by
// another.
class HostConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a string that can be
    // changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-h1-cnf-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // A drive setting is accepted only for a directory that exists; this one serves D: below.
    std::filesystem::create_directory(dir + "/bbs");
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // run.
    std::filesystem::remove_all(dir, ignored);
  }
  std::string Write(const std::string& text, const std::string& name = "HOST.CNF") {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is returned. Writing the same name again replaces the file.
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }

  std::string dir;
};

TEST_F(HostConfigTest, MissingFileLeavesTheDefaults) {
  HostConfig config;
  std::string error = "untouched";
  // No file is a success, not an error: the defaults stand, the error text is not touched, and the
  // empty path tells that nothing was read.
  ASSERT_TRUE(ReadHostConfig(dir + "/HOST.CNF", &config, &error));
  EXPECT_EQ(config.path, "");
  EXPECT_EQ(config.com[0], "/dev/ttyS0");
  EXPECT_EQ(config.com[1], "/dev/ttyS1");
  EXPECT_EQ(config.drive['C' - 'A'], "/");
  EXPECT_EQ(config.drive['D' - 'A'], "");
  EXPECT_EQ(config.shell, "/bin/sh");
  EXPECT_EQ(config.tape, "");
  EXPECT_TRUE(config.speaker_on);
  EXPECT_EQ(error, "untouched");
}

TEST_F(HostConfigTest, ReadsEverySettingWithCommentsBlanksAndAnyCase) {
  // Both line endings are mixed, blanks and tabs stand around names and values, and the last line
  // has no line end at all. The slash after bbs is dropped in the stored drive.
  std::string file = Write(
      "; the drive map of this node\r\n"
      "# and its ports\n"
      "\n"
      "   \r\n"
      "com1=/dev/ttyUSB0\r\n"
      "  COM2   =   /dev/pts/7  \r\n"
      "d: = " + dir + "/bbs/\r\n"
      "C:=" + dir + "\n"
      "Shell = /bin/bash\n"
      "TAPE\t=\t" + dir + "/Tape Image.tar\n"
      "speaker = OFF");
  HostConfig config;
  std::string error;
  ASSERT_TRUE(ReadHostConfig(file, &config, &error)) << error;
  EXPECT_EQ(config.com[0], "/dev/ttyUSB0");
  EXPECT_EQ(config.com[1], "/dev/pts/7");
  EXPECT_EQ(config.drive['D' - 'A'], dir + "/bbs");
  EXPECT_EQ(config.drive['C' - 'A'], dir);
  EXPECT_EQ(config.shell, "/bin/bash");
  EXPECT_EQ(config.tape, dir + "/Tape Image.tar");   // paths keep their case and blanks
  EXPECT_FALSE(config.speaker_on);
  EXPECT_EQ(config.path, file);
}

TEST_F(HostConfigTest, PathIsAbsoluteAndTheNameMatchesIgnoringCase) {
  Write("SPEAKER = auto\n", "host.cnf");
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  HostConfig config;
  // Set against the default, so that the check below proves "auto" turned it on.
  config.speaker_on = false;
  std::string error;
  bool ok = ReadHostConfig("HOST.CNF", &config, &error);
  // The working directory belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  std::filesystem::current_path(saved);
  ASSERT_TRUE(ok) << error;
  // The path carries the name found on disk, host.cnf, and not the one asked for.
  EXPECT_EQ(config.path, dir + "/host.cnf");
  EXPECT_TRUE(config.speaker_on);
}

TEST_F(HostConfigTest, MonitorIsAFolderOrOff) {
  struct Case {
    std::string line;
    bool on;
    std::string dir;
  };
  // The folder is tidied as text: "/srv/bbs//monitor/" loses the doubled and the final slash. With
  // off the folder is empty.
  const std::vector<Case> cases = {
      {"MONITOR = /srv/bbs//monitor/", true, "/srv/bbs/monitor"},
      {"monitor = OFF", false, ""},
      {"MONITOR = off", false, ""},
  };
  for (const Case& c : cases) {
    std::string file = Write(c.line + "\n");
    HostConfig config;
    std::string error;
    ASSERT_TRUE(ReadHostConfig(file, &config, &error)) << error;
    EXPECT_EQ(config.monitor_on, c.on) << c.line;
    EXPECT_EQ(config.monitor_dir, c.dir) << c.line;
  }
  // On with an empty folder is the default, so an empty monitor_dir alone does not mean off.
  HostConfig defaults;
  EXPECT_TRUE(defaults.monitor_on);
  EXPECT_EQ(defaults.monitor_dir, "");
}

TEST_F(HostConfigTest, BoardIsANameKeptAsWritten) {
  HostConfig config;
  std::string error;
  EXPECT_EQ(config.board, "");  // the start directory names the board
  ASSERT_TRUE(ReadHostConfig(Write("board = Test Board 2\n"), &config, &error)) << error;
  EXPECT_EQ(config.board, "Test Board 2");
}

TEST_F(HostConfigTest, LogIsAbsoluteOrTakenFromHostCnfsFolder) {
  HostConfig config;
  std::string error;
  EXPECT_EQ(config.log, "");
  ASSERT_TRUE(ReadHostConfig(Write("LOG = /var/log/lumodisk.log\n"), &config, &error)) << error;
  EXPECT_EQ(config.log, "/var/log/lumodisk.log");
  // The test makes no logs folder, so "logs/.." must cancel out in the text alone, leaving
  // Door.log beside HOST.CNF whatever the working directory is.
  ASSERT_TRUE(ReadHostConfig(Write("log = logs/../Door.log\n"), &config, &error)) << error;
  EXPECT_EQ(config.log, dir + "/Door.log");   // the case of a path kept
}

TEST_F(HostConfigTest, SysopNameAndZmodemEscape) {
  HostConfig defaults;
  EXPECT_EQ(defaults.sysop, "Sysop");
  EXPECT_FALSE(defaults.zmodem_escape);
  std::string file = Write("sysop = Jane  de Wit\nZmodem_Escape = YES\n");
  HostConfig config;
  std::string error;
  ASSERT_TRUE(ReadHostConfig(file, &config, &error)) << error;
  EXPECT_EQ(config.sysop, "Jane  de Wit");   // a name keeps its case and blanks
  EXPECT_TRUE(config.zmodem_escape);
  // Read into the config that already holds YES, so "no" must really clear it and not just leave
  // the default.
  file = Write("ZMODEM_ESCAPE=no\n");
  ASSERT_TRUE(ReadHostConfig(file, &config, &error)) << error;
  EXPECT_FALSE(config.zmodem_escape);
}

TEST_F(HostConfigTest, TelnetIsYesNoOrAuto) {
  HostConfig config;
  std::string error;
  EXPECT_EQ(config.telnet, HostSwitch::kAuto);
  ASSERT_TRUE(ReadHostConfig(Write("telnet = No\n"), &config, &error)) << error;
  EXPECT_EQ(config.telnet, HostSwitch::kNo);
  ASSERT_TRUE(ReadHostConfig(Write("TELNET=yes\n"), &config, &error)) << error;
  EXPECT_EQ(config.telnet, HostSwitch::kYes);
  // Comes after yes for the same reason: AUTO has to be stored, although it is also the default.
  ASSERT_TRUE(ReadHostConfig(Write("TELNET = AUTO\n"), &config, &error)) << error;
  EXPECT_EQ(config.telnet, HostSwitch::kAuto);
  EXPECT_FALSE(ReadHostConfig(Write("TELNET = maybe\n"), &config, &error));
  EXPECT_EQ(error, "HOST.CNF line 1: TELNET = maybe: TELNET must be yes, no or auto");
}

TEST_F(HostConfigTest, LaterSettingOfTheSameNameWins) {
  // Names match ignoring case, so both lines set the same shell and the second replaces the first.
  std::string file = Write("SHELL = /bin/sh\nshell = /bin/zsh\n");
  HostConfig config;
  std::string error;
  ASSERT_TRUE(ReadHostConfig(file, &config, &error)) << error;
  EXPECT_EQ(config.shell, "/bin/zsh");
}

TEST_F(HostConfigTest, WrongLineGivesItsNumberTextAndWhatIsWrong) {
  struct Case {
    std::string line;
    std::string what;
  };
  // Some rows sit right at a limit: a drive needs its colon, so "C" is unknown; a board name of 65
  // characters is one too long; an escape character makes it unprintable.
  const std::vector<Case> cases = {
      {"MODEM = /dev/ttyS2", "unknown name MODEM"},
      {"C = /srv", "unknown name C"},
      {"SPEAKER = loud", "SPEAKER must be auto or off"},
      {"MONITOR = run/lumodisk", "MONITOR must be off or an absolute path"},
      {"ZMODEM_ESCAPE = on", "ZMODEM_ESCAPE must be yes or no"},
      {"BOARD = " + std::string(65, 'b'), "BOARD must be at most 64 characters"},
      {"BOARD = a\x1b[2Jb", "BOARD must be printable"},
      {"SYSOP =", "no value for SYSOP"},
      {"D: = relative/dir", "the directory of D: must be an absolute path"},
      {"E: = " + dir + "/nowhere", "no directory " + dir + "/nowhere"},
      {"COM1 = ttyS0", "the device of COM1 must be an absolute path"},
      {"TAPE =", "no value for TAPE"},
      {"LOG = /var/log/", "LOG names a file, not a folder"},
      {"just some words", "expected NAME = VALUE"},
      {" = /dev/null", "no name before \"=\""},
  };
  for (const Case& c : cases) {
    // The wrong line is the fourth because comments and blank lines are counted too. The valid
    // SHELL before it shows that reading is all or nothing: /bin/bash must not reach the config.
    std::string file = Write("; header\r\n\r\nSHELL = /bin/bash\r\n" + c.line + "\r\nTAPE = /dev/nst0\r\n");
    HostConfig config;
    std::string error;
    EXPECT_FALSE(ReadHostConfig(file, &config, &error)) << c.line;
    EXPECT_EQ(error, "HOST.CNF line 4: " + c.line + ": " + c.what);
    // Nothing of a wrong file is taken.
    EXPECT_EQ(config.shell, "/bin/sh");
    // The path stays empty as well, so a refused file is told from a missing one by the return
    // value and the error, not by the path.
    EXPECT_EQ(config.path, "");
  }
}

TEST_F(HostConfigTest, DriveMustBeADirectory) {
  Write("x", "plain.txt");
  // The path exists but is a plain file, which gets the same message as a path that is not there.
  std::string file = Write("G: = " + dir + "/plain.txt\n");
  HostConfig config;
  std::string error;
  EXPECT_FALSE(ReadHostConfig(file, &config, &error));
  EXPECT_EQ(error, "HOST.CNF line 1: G: = " + dir + "/plain.txt: no directory " + dir + "/plain.txt");
}

TEST_F(HostConfigTest, DirectoryInPlaceOfTheFileIsAnError) {
  // Something with the right name that cannot be read must not pass for a missing file, which
  // would quietly give the defaults.
  std::filesystem::create_directory(dir + "/HOST.CNF");
  HostConfig config;
  std::string error;
  EXPECT_FALSE(ReadHostConfig(dir + "/HOST.CNF", &config, &error));
  // Only the start is compared; the reason after it is left open.
  EXPECT_EQ(error.rfind("HOST.CNF: cannot be read: ", 0), 0u) << error;
}

}  // namespace

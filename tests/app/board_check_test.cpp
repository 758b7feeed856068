/*
 * Feeds single configuration lines to ConfigLineFault and compares its whole answer, so rewording
 * a message means changing the table here too. An empty answer means no fault.
 */
#include "app/board_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"

namespace {

struct LineCase {
  const char* label;
  const char* line;
  const char* fault;  // "" when the door takes the line as the sysop meant it
};

class ConfigLineFaultTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConfigLineFaultTest, NamesWhatTheDoorWouldTakeOtherwise) {
  EXPECT_EQ(ConfigLineFault(GetParam().line), GetParam().fault);
}

// Order matters where two faults meet: the not-offered line with a blank after it is reported for
// the blank, not for its wording. "D:\" and "\" end in a backslash yet pass, since there it is the
// root itself, while "\lumodisk\files\GAMES\" is refused. Labels hold blanks, which gtest does not
// allow in test names, so they rely on ByLabel() for legal ones.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigLineFaultTest,
    ::testing::Values(LineCase{"dos folder", "D:\\lumodisk\\work", ""},
                      LineCase{"linux folder", "/srv/bbs/lumodisk/work", ""},
                      LineCase{"drive alone", "D:", ""}, LineCase{"empty line", "", ""},
                      LineCase{"root of a drive", "D:\\", ""}, LineCase{"root alone", "\\", ""},
                      LineCase{"area not offered", "DO NOT REMOVE THIS LINE", ""},
                      LineCase{"trailing blank", "D:\\lumodisk\\work ", "ends in a blank"},
                      LineCase{"trailing tab", "\\lumodisk\\files\\GAMES\t", "ends in a blank"},
                      LineCase{"leading blank", " D:\\lumodisk\\work", "starts with a blank"},
                      LineCase{"trailing backslash", "\\lumodisk\\files\\GAMES\\",
                               "ends in \"\\\": the door adds its own"},
                      LineCase{"trailing slash", "/srv/bbs/lumodisk/work/",
                               "ends in \"/\": the door adds its own"},
                      LineCase{"not offered after a blank", "DO NOT REMOVE THIS LINE ",
                               "ends in a blank"},
                      LineCase{"not offered in lower case", "do not remove this line",
                               "an area not offered says exactly \"DO NOT REMOVE THIS LINE\""}),
    ByLabel());

}  // namespace

// The diagnostic log's lines for the door's own endings: time used up and
// inactivity, stamped with the clock seam's date and time and the node.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "door/doorkit.h"
#include "door/gettime.h"
#include "platform/diagnostic_log.h"
#include "tests/door/kit_input_fixture.h"

namespace {

class DiagnosticLogTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    std::string error;
    ASSERT_TRUE(OpenDiagnosticLog(dir + "/diag.log", &error)) << error;
    SetDiagnosticNode(3);
  }
  void TearDown() override {
    CloseDiagnosticLog();
    KitInputTest::TearDown();
  }
  std::string Log() {
    std::ifstream in(dir + "/diag.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(DiagnosticLogTest, TimeUsedUpAndInactivityAreLoggedWithDateTimeAndNode) {
  DiagnosticLine("before the node is known");
  GiveMinutes(1);
  clock.AdvanceSeconds(61);
  EXPECT_EQ(ExpectEnd([] { CheckTimeLeft(); }), 0);

  GiveMinutes(60);
  DoorState.StartSeconds = ElapsedSeconds();
  KitState.LastKeySeconds = ElapsedSeconds() - 241;
  EXPECT_EQ(ExpectEnd([] { CheckInactivity(); }), 0);

  // The fake clock starts at 2026-12-22 10:00:00; each ending waits a few
  // seconds before it leaves.
  const std::string log = Log();
  EXPECT_EQ(log.substr(0, log.find('\n') + 1),
            "2026-12-22 10:00:00 node 3: before the node is known\n");
  EXPECT_NE(log.find("2026-12-22 10:01:01 node 3: time used up\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" node 3: inactivity: no key for 240 seconds\n"), std::string::npos) << log;
}

TEST_F(DiagnosticLogTest, NothingIsWrittenWhenTheLogIsOff) {
  CloseDiagnosticLog();
  std::string error;
  ASSERT_TRUE(OpenDiagnosticLog("", &error));
  DiagnosticLine("lost");
  EXPECT_EQ(Log(), "");
}

}  // namespace

// The diagnostic log's lines for the door's own endings: time used up and
// inactivity, stamped with the clock seam's date and time and the node.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "door/doorkit.h"
#include "door/gettime.h"
#include "platform/linux/factories.h"
#include "tests/door/kit_input_fixture.h"

namespace {

class DiagnosticLogTest : public KitInputTest {
 protected:
  void SetUp() override {
    KitInputTest::SetUp();
    Open(dir + "/diag.log");
    SetDiagnosticNode(3);
  }
  void TearDown() override {
    Close();
    KitInputTest::TearDown();
  }
  void Open(const std::string& path) {
    std::string error;
    file_log.reset(NewLinuxDiagnosticLog(path, &error));
    ASSERT_NE(file_log, nullptr) << error;
    Sys.log = file_log.get();
  }
  void Close() {
    Sys.log = &diagnostics;
    file_log.reset();
  }
  std::unique_ptr<DiagnosticLog> file_log;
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
  Close();
  Open("");
  DiagnosticLine("lost");
  EXPECT_EQ(Log(), "");
  Sys.log = nullptr;  // before main() has opened it
  SetDiagnosticNode(4);
  DiagnosticLine("lost too");
  EXPECT_EQ(DiagnosticAccount(), "");
}

}  // namespace

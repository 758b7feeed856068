// What a failing file or directory operation notes as its cause: the file's
// name and host folder, the folder that is missing, the line a file ended
// after, with the contexts of the code that asked for it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/failure_report.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

class FailureCauseTest : public DosTest {
 protected:
  // The cause the operation noted when it took the error exit.
  template <typename F>
  std::string CauseOf(F&& f) {
    // ErrorOf has to run the operation before the cause is read. An operation that succeeds fails
    // the check here, so an old cause cannot pass for a new one unnoticed.
    EXPECT_NE(ErrorOf(f), DosError::kNone);
    return FailureCause();
  }
};

struct Case {
  const char* name;
  // Held as a function so that it runs inside CauseOf, after the failure is cleared, and not while
  // the table is built.
  std::function<void()> operation;
  const char* cause;   // {root} stands for the scratch tree
};

std::string WithRoot(const std::string& text, const std::string& root) {
  std::string out = text;
  // Replaces every {root}, 6 being the length of that mark: with root /tmp/x, "{root}/BBS" becomes
  // "/tmp/x/BBS". The search restarts at the front, so the loop ends only if root itself does not
  // hold the mark.
  for (size_t at; (at = out.find("{root}")) != std::string::npos;) out.replace(at, 6, root);
  return out;
}

TEST_F(FailureCauseTest, EachOperationNamesWhatFailedAndWhere) {
  MakeDir("BBS");
  MakeFile("BBS/SHORT.DAT", "one\r\ntwo\r\n");
  MakeFile("BBS/EMPTY.DAT", "");
  MakeFile("BBS/PLAIN", "x");
  // A failing file is named as the caller wrote it ("short.dat"), with its folder as the host
  // spells it. A missing folder or unmapped drive is reported with the whole DOS path.
  const Case cases[] = {
      {"missing file", [] { DosTextFile f; f.OpenRead("D:\\BBS\\USERINFO.DAT"); },
       "USERINFO.DAT: no such file in {root}/BBS"},
      {"missing folder on the way", [] { DosTextFile f; f.OpenRead("D:\\NONE\\DOOR.SYS"); },
       "D:\\NONE\\DOOR.SYS: no such folder {root}/NONE"},
      {"directory change", [] { DosChDir("D:\\BBS\\WORK"); },
       "D:\\BBS\\WORK: no such folder {root}/BBS/WORK"},
      {"a file as a folder", [] { DosChDir("D:\\BBS\\PLAIN"); },
       "D:\\BBS\\PLAIN: {root}/BBS/PLAIN is not a folder"},
      {"unmapped drive", [] { DosChDir("E:\\AREAS"); },
       "E:\\AREAS: drive E: is not mapped in HOST.CNF"},
      {"a folder opened as a file", [] { DosTextFile f; f.OpenRead("D:\\BBS"); },
       "BBS: a folder, not a file, in {root}"},
      {"past the last line",
       [] {
         DosTextFile f;
         f.OpenRead("D:\\BBS\\short.dat");
         // SHORT.DAT has two lines, so the third read fails and the cause gives 2, the last line
         // that was read.
         for (int i = 0; i < 3; ++i) f.ReadLine();
       },
       "short.dat: ends after line 2 in {root}/BBS"},
      {"an empty file", [] { DosTextFile f; f.OpenRead("D:\\BBS\\EMPTY.DAT"); f.ReadLine(); },
       "EMPTY.DAT: the file is empty in {root}/BBS"},
  };
  for (const Case& c : cases) {
    // Without this a row could match a cause left by the row before.
    ClearFailure();
    EXPECT_EQ(CauseOf(c.operation), WithRoot(c.cause, root)) << c.name;
  }
}

TEST_F(FailureCauseTest, ContextsInForceAreAddedInnermostFirst) {
  // A context counts from its declaration to the end of its scope, so it must be a named object
  // that outlives the operation.
  FailureContext outer("LUMODISK.CNF line 9");
  {
    FailureContext inner("18 lines needed");
    EXPECT_EQ(CauseOf([] { DosChDir("D:\\USER"); }),
              "D:\\USER: no such folder " + root + "/USER (18 lines needed; LUMODISK.CNF line 9)");
  }
  // A context ends with its scope.
  EXPECT_EQ(CauseOf([] { DosChDir("D:\\USER"); }),
            "D:\\USER: no such folder " + root + "/USER (LUMODISK.CNF line 9)");
}

TEST_F(FailureCauseTest, WhyNotReadableIsEmptyForAReadableFile) {
  MakeFile("DOOR.SYS", "COM0:\r\n");
  // An empty answer means readable. The name is matched ignoring case: DOOR.SYS is found as
  // door.sys.
  EXPECT_EQ(DosWhyNotReadable("D:\\door.sys"), "");
  EXPECT_EQ(DosWhyNotReadable("D:\\NOTHERE.SYS"), "NOTHERE.SYS: no such file in " + root);
}

TEST_F(FailureCauseTest, WhyNotWritableIsEmptyForAFolderThatIsThere) {
  MakeDir("WORK");
  MakeFile("PLAIN", "x");
  EXPECT_EQ(DosWhyNotWritable("D:\\work"), "");
  EXPECT_EQ(DosWhyNotWritable("D:\\WROK"), "D:\\WROK: no such folder " + root + "/WROK");
  EXPECT_EQ(DosWhyNotWritable("D:\\PLAIN"), "D:\\PLAIN: " + root + "/PLAIN is not a folder");
  // With no name to quote, the message stands without the usual path in front.
  EXPECT_EQ(DosWhyNotWritable(""), "an empty folder name");
}

TEST(ExitReportTest, KeepsTheTextsLinesWithoutTheirEmptyLinesOrCarriageReturns) {
  // The report is shared by the whole process, hence cleared before and after.
  ClearExitReport();
  AddExitReport("\r\n\r\nError in Module DOORKIT. Error # =  2\r\n\r\n");
  AddExitReport("\r\n\r\nPlease write");
  AddExitReport("lumodisk: cause");
  // Each kept line ends in one LF, also when its text came without a line end; the two blanks
  // after "=" stay.
  EXPECT_EQ(ExitReport(), "Error in Module DOORKIT. Error # =  2\nPlease write\nlumodisk: cause\n");
  ClearExitReport();
}

}  // namespace

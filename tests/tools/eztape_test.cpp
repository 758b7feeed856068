#include "tools/eztape.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tools/tool_fixture.h"

namespace {

class EztapeTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    // The target exists even when nothing gets restored, so a test can list it and expect it
    // empty.
    MakeDir("restore");
    MakeDir("src");
  }

  // Restores the sources from the archive into "restore"; what eztape said
  // lands in said_.
  int Restore(const std::string& archive, const std::vector<std::string>& sources) {
    TapeArchive tape(Path(archive));
    std::string error;
    // A fatal ASSERT needs a function returning void; after a failed Check the restore therefore
    // still runs.
    EXPECT_TRUE(tape.Check(&error)) << error;
    RestoreParams params{"C:\\RESTORE", sources};
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    int status = RestoreFromTape(&tape, params, Path("restore"), out, err);
    // Standard output comes first, then the errors; a search in said_ cannot tell which stream a
    // message came from.
    said_ = Contents(out) + Contents(err);
    std::fclose(out);
    std::fclose(err);
    return status;
  }

  std::string said_;
};

// Fixed seed, so the bytes repeat from run to run (the first is 0xDC) and a shorter result is a
// prefix of a longer one. The unsigned arithmetic wraps; each byte is bits 16 to 23 of the state.
std::string Binary(size_t size) {
  std::string bytes(size, '\0');
  unsigned x = 12345;
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

TEST_F(EztapeTest, RestoresWhatTheTapeHoldsAndNamesWhatItDoesNot) {
  const std::string big = Binary(300 * 1024);
  WriteFile("src/BACKUP/AREA1/FILE.ZIP", big);
  WriteFile("src/BACKUP/AREA1/Readme.Txt", "read me\r\n");
  WriteFile("src/BACKUP/AREA2/OTHER.ZIP", "other\n");
  // One member is stored with "./" and a double slash, and the list asks for it in another case:
  // the match must see past all of that. AREA2 is on the tape but not in the list, so it must not
  // appear.
  Tar("tape.tar", {"BACKUP/AREA1/FILE.ZIP", "./BACKUP//AREA1/Readme.Txt", "BACKUP/AREA2"});
  // Something with the list's name is in the target already: a link to a
  // file elsewhere, which must stay untouched.
  WriteFile("outside.txt", "keep me\n");
  // Opening FILE.ZIP for writing would follow this link. Reading the restored file back would not
  // show it, hence the separate check of outside.txt at the end.
  ASSERT_EQ(symlink(Path("outside.txt").c_str(), Path("restore/FILE.ZIP").c_str()), 0);

  int status = Restore("tape.tar", {"1:\\BACKUP\\AREA1\\FILE.ZIP", "1:\\BACKUP\\AREA1\\MISSING.ZIP",
                                    "1:\\backup\\area1\\README.TXT"});

  EXPECT_EQ(status, kEztapeSomeMissing);
  EXPECT_NE(said_.find("eztape: MISSING.ZIP is not on the tape\n"), std::string::npos) << said_;
  EXPECT_NE(said_.find("eztape: FILE.ZIP restored"), std::string::npos) << said_;
  EXPECT_NE(said_.find("eztape: 2 of 3 files restored"), std::string::npos) << said_;
  // Under the list's names, nothing else (no temporary file left).
  EXPECT_EQ(Entries(Path("restore")), (std::vector<std::string>{"FILE.ZIP", "README.TXT"}));
  EXPECT_EQ(ReadFile(Path("restore/FILE.ZIP")), big);
  EXPECT_EQ(ReadFile(Path("restore/README.TXT")), "read me\r\n");
  EXPECT_EQ(ReadFile(Path("outside.txt")), "keep me\n");
}

TEST_F(EztapeTest, AllFoundIsSuccessAndAnEmptyListRestoresNothing) {
  WriteFile("src/B/A/X.ZIP", "x");
  Tar("tape.tar", {"B"});
  EXPECT_EQ(Restore("tape.tar", {"1:\\B\\A\\X.ZIP"}), kEztapeAllRestored);
  EXPECT_EQ(ReadFile(Path("restore/X.ZIP")), "x");
  // Nothing asked for means nothing missing: 0 of 0 is success.
  EXPECT_EQ(Restore("tape.tar", {}), kEztapeAllRestored);
  EXPECT_NE(said_.find("eztape: 0 of 0 files restored"), std::string::npos) << said_;
}

TEST_F(EztapeTest, ANotArchiveTapeFailsWithoutTouchingTheTarget) {
  WriteFile("junk.tar", std::string(5000, 'j'));
  EXPECT_EQ(Restore("junk.tar", {"1:\\B\\A\\X.ZIP"}), kEztapeFailed);
  EXPECT_NE(said_.find("is not a tar archive, it looks like text"), std::string::npos) << said_;
  EXPECT_TRUE(Entries(Path("restore")).empty());
}

// The tail of the tape unreadable: the members that lie whole before the
// damage are restored, the one cut short and those past it are reported.
TEST_F(EztapeTest, ACutShortTapeRestoresTheMembersThatAreWhole) {
  const std::string one = Binary(20000), two = Binary(30000);
  WriteFile("src/B/A/ONE.ZIP", one);
  WriteFile("src/B/A/TWO.ZIP", two);
  WriteFile("src/B/A/THREE.ZIP", Binary(50000));
  WriteFile("src/B/A/FOUR.ZIP", Binary(50000));
  // The order fixes the layout. With a 512-byte header each and data padded to 512, ONE takes
  // 20992 bytes and TWO 30720, so THREE starts at 51712 and the cut at 60000 leaves 7776 bytes of
  // its data.
  Tar("whole.tar", {"B/A/ONE.ZIP", "B/A/TWO.ZIP", "B/A/THREE.ZIP", "B/A/FOUR.ZIP"});
  // Cut in the middle of THREE.ZIP: its header is there, half its data.
  WriteFile("tape.tar", ReadFile(Path("whole.tar")).substr(0, 60000));

  // THREE is listed before TWO, yet TWO must still be restored: damage counts by position on the
  // tape, not in the list.
  int status = Restore("tape.tar", {"1:\\B\\A\\ONE.ZIP", "1:\\B\\A\\THREE.ZIP",
                                    "1:\\B\\A\\TWO.ZIP", "1:\\B\\A\\FOUR.ZIP"});

  EXPECT_EQ(status, kEztapeSomeMissing);
  EXPECT_NE(said_.find("cannot be read past B/A/THREE.ZIP"), std::string::npos) << said_;
  EXPECT_NE(said_.find("eztape: THREE.ZIP not restored"), std::string::npos) << said_;
  // FOUR must not be called absent from the tape, since nobody can know what the unreadable part
  // holds.
  EXPECT_NE(said_.find("eztape: FOUR.ZIP not restored: it is not on the part of the tape that can be read"),
            std::string::npos)
      << said_;
  EXPECT_NE(said_.find("eztape: 2 of 4 files restored"), std::string::npos) << said_;
  EXPECT_EQ(Entries(Path("restore")), (std::vector<std::string>{"ONE.ZIP", "TWO.ZIP"}));
  EXPECT_EQ(ReadFile(Path("restore/ONE.ZIP")), one);
  EXPECT_EQ(ReadFile(Path("restore/TWO.ZIP")), two);
}

// An eztape killed outright leaves its hidden temporary file; the next one
// removes those whose process is gone, and only those.
TEST_F(EztapeTest, LeftoversOfAnEztapeThatIsGoneAreRemoved) {
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  // _exit skips the exit handlers and the stdio buffers copied from the test process.
  if (gone == 0) _exit(0);
  int ignored = 0;
  // Until it is waited for, an ended child still holds its process number and would look alive.
  ASSERT_EQ(waitpid(gone, &ignored, 0), gone);
  const std::string dead = ".eztape-" + std::to_string(gone) + "-1.tmp";
  // The parent is sure to be another process and, normally, still running.
  const std::string alive = ".eztape-" + std::to_string(getppid()) + "-2.tmp";
  // The last two lack a process number or a counter, so they are not names eztape gives and must
  // stay.
  const std::vector<std::string> kept = {alive, ".eztape-x-1.tmp", ".eztape-1-.tmp"};
  WriteFile("restore/" + dead, "half a member");
  for (const std::string& name : kept) WriteFile("restore/" + name, "not ours to remove");
  WriteFile("src/B/A/X.ZIP", "x");
  Tar("tape.tar", {"B"});

  EXPECT_EQ(Restore("tape.tar", {"1:\\B\\A\\X.ZIP"}), kEztapeAllRestored);
  EXPECT_NE(said_.find("eztape: removed " + dead), std::string::npos) << said_;
  std::vector<std::string> left = kept;
  left.push_back("X.ZIP");
  // Vectors compare element by element, so the expected names must be in sorted order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Entries(Path("restore")), left);
}

// The name a restore gives its temporary file is one the next restore reads
// the writer's process back from: else a leftover would never be removed.
TEST(EztapeTempFile, TheOwnerOfATemporaryNameIsItsWriter) {
  // Both numbers vary in width, up to seven digits for the process and four for the counter, so
  // reading the name at fixed positions would fail.
  for (const pid_t pid : {pid_t{1}, getpid(), pid_t{4194304}}) {
    for (const int n : {1, 2, 1000}) {
      const std::string name = TempFileName(pid, n);
      EXPECT_EQ(name[0], '.') << name;   // hidden in the target directory
      EXPECT_EQ(TempFileOwner(name), pid) << name;
    }
  }
}

// Each way an archive can hold a file named in the list but unsafe to take.
// A safe file beside it is restored all the same.
struct UnsafeCase {
  // Also becomes the test's name, so labels must differ in more than punctuation.
  const char* what;
  std::vector<std::string> setup;  // what to make in src first: "symlink", "hardlink", "directory"
  std::vector<std::string> tar_args;
};

// WithParamInterface adds only GetParam; TestWithParam would bring in a second Test base beside
// the one from EztapeTest.
class EztapeUnsafe : public EztapeTest, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(EztapeUnsafe, IsRefusedAndTheRestStillRestores) {
  const UnsafeCase& c = GetParam();
  WriteFile("src/BASE/AREA/GOOD.ZIP", "good\n");
  WriteFile("src/x", "payload\n");
  WriteFile("src/OTHER", "other\n");
  for (const std::string& step : c.setup) {
    if (step == "symlink") {
      ASSERT_EQ(symlink(Path("outside.txt").c_str(), Path("src/BASE/AREA/FILE.ZIP").c_str()), 0);
    }
    if (step == "hardlink") {
      ASSERT_EQ(link(Path("src/OTHER").c_str(), Path("src/BASE/AREA/FILE.ZIP").c_str()), 0);
    }
    if (step == "directory") MakeDir("src/BASE/AREA/FILE.ZIP");
  }
  // Without -P tar would strip a leading "/" or ".." from the names, and those cases would test
  // nothing. GOOD.ZIP comes before the case's arguments, so a later -C does not change where it is
  // read from.
  std::vector<std::string> args = {"-P", "BASE/AREA/GOOD.ZIP"};
  args.insert(args.end(), c.tar_args.begin(), c.tar_args.end());
  Tar("tape.tar", args);
  // Must exist before the restore, so that a write through the symbolic link would show as changed
  // text.
  WriteFile("outside.txt", "keep me\n");

  int status = Restore("tape.tar", {"1:\\BASE\\AREA\\FILE.ZIP", "1:\\BASE\\AREA\\GOOD.ZIP"});

  EXPECT_EQ(status, kEztapeSomeMissing) << c.what;
  EXPECT_TRUE(said_.find("FILE.ZIP refused") != std::string::npos ||
              said_.find("FILE.ZIP is not on the tape") != std::string::npos)
      << c.what << ": " << said_;
  EXPECT_EQ(Entries(Path("restore")), std::vector<std::string>{"GOOD.ZIP"}) << c.what;
  EXPECT_EQ(ReadFile(Path("outside.txt")), "keep me\n");
  EXPECT_FALSE(Exists(Path("FILE.ZIP")));
  EXPECT_FALSE(Exists("/BASE/AREA/FILE.ZIP"));
}

// The transforms are anchored to one name, so GOOD.ZIP keeps its own. For the hard link OTHER is
// packed first, which makes tar store FILE.ZIP as a link to it, without data.
INSTANTIATE_TEST_SUITE_P(
    Cases, EztapeUnsafe,
    ::testing::Values(
        UnsafeCase{"absolute", {}, {"--transform=s|^x$|/BASE/AREA/FILE.ZIP|", "x"}},
        UnsafeCase{"dot-dot", {}, {"--transform=s|^x$|BASE/AREA/../../FILE.ZIP|", "x"}},
        UnsafeCase{"dot-dot that folds onto the name",
                   {},
                   {"--transform=s|^x$|../BASE/AREA/FILE.ZIP|", "x"}},
        UnsafeCase{"symbolic link", {"symlink"}, {"BASE/AREA/FILE.ZIP"}},
        UnsafeCase{"hard link", {"hardlink"}, {"OTHER", "BASE/AREA/FILE.ZIP"}},
        UnsafeCase{"device", {}, {"-C", "/dev", "--transform=s|^null$|BASE/AREA/FILE.ZIP|", "null"}},
        UnsafeCase{"directory", {"directory"}, {"--no-recursion", "BASE/AREA/FILE.ZIP"}}),
    [](const ::testing::TestParamInfo<UnsafeCase>& info) {
      // Test names may hold only letters, digits and underscores: "dot-dot" becomes "dot_dot".
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(EztapeTest, UnsafeListNamesAreRefused) {
  WriteFile("src/BASE/AREA/GOOD.ZIP", "good\n");
  Tar("tape.tar", {"BASE"});
  // The second name holds a forward slash, no separator in a DOS path but one on Linux. The third
  // ends in a backslash, which leaves an empty file name.
  int status = Restore("tape.tar", {"1:\\BASE\\AREA\\..\\..\\GOOD.ZIP", "1:\\BASE\\AREA\\SUB/GOOD.ZIP",
                                    "1:\\BASE\\AREA\\", "1:\\BASE\\AREA\\GOOD.ZIP"});
  EXPECT_EQ(status, kEztapeSomeMissing);
  EXPECT_NE(said_.find("a path with \"..\" in it"), std::string::npos) << said_;
  EXPECT_NE(said_.find("a file name with a path in it"), std::string::npos) << said_;
  EXPECT_NE(said_.find("not a file name"), std::string::npos) << said_;
  EXPECT_NE(said_.find("eztape: 1 of 4 files restored"), std::string::npos) << said_;
  EXPECT_EQ(Entries(Path("restore")), std::vector<std::string>{"GOOD.ZIP"});
  // Nothing may land beside the target either.
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"restore", "src", "tape.tar"}));
}

// The program as RESTORE.BAT runs it: HOST.CNF through LUMODISK_HOST, the
// parameter file as the door writes it.
class EztapeProgram : public EztapeTest {
 protected:
  int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::string program = "eztape";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    // argv ends with a null pointer that argc does not count, hence size() - 1 below.
    argv.push_back(nullptr);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    setenv("LUMODISK_HOST", Path("HOST.CNF").c_str(), 1);
    int status = EztapeMain(static_cast<int>(argv.size() - 1), argv.data(), out, err);
    unsetenv("LUMODISK_HOST");
    said_ = Contents(out) + Contents(err);
    std::fclose(out);
    std::fclose(err);
    return status;
  }
  // The first line carries the target after /t, the second is blank, then one line per file. The
  // directory is fixed, so tapes for these tests must hold TAPEBASE/AREA1.
  void WriteRpf(const std::vector<std::string>& names) {
    std::string text = "/t " + DosPath("restore") + " /p 1 /k 0 /u 1 /m 0 /o 0\r\n \r\n";
    for (const std::string& n : names) text += "/b /b rhs /s \"1:\\TAPEBASE\\AREA1\\" + n + "\"\r\n";
    WriteFile("RESTORE.RPF", text);
  }
};

TEST_F(EztapeProgram, RestoresFromTheTapeThatHostCnfNames) {
  WriteFile("src/TAPEBASE/AREA1/ONE.ZIP", "one");
  WriteFile("src/TAPEBASE/AREA1/TWO.ZIP", "two");
  Tar("tape.tar", {"TAPEBASE"});
  WriteFile("HOST.CNF", "; the demo tape\r\nTAPE = " + Path("tape.tar") + "\r\n");
  // The tape holds TWO.ZIP; the file must appear under the list's spelling, two.zip.
  WriteRpf({"ONE.ZIP", "two.zip", "THREE.ZIP"});

  // Both paths as the door writes them: DOS paths, in upper case.
  EXPECT_EQ(Run({"RESTORE", "/w", "1", "/f", DosPath("restore.rpf")}), kEztapeSomeMissing)
      << said_;
  EXPECT_NE(said_.find("eztape: THREE.ZIP is not on the tape"), std::string::npos) << said_;
  EXPECT_EQ(Entries(Path("restore")), (std::vector<std::string>{"ONE.ZIP", "two.zip"}));
  EXPECT_EQ(ReadFile(Path("restore/two.zip")), "two");
}

// The door's record beside the parameter file gets one line per file
// written, with the stamp the file has in the target; a name that was not
// restored gets none, and the door's own lines stay as they were.
TEST_F(EztapeProgram, NotesEachFileItWroteInTheDoorsRecord) {
  WriteFile("src/TAPEBASE/AREA1/ONE.ZIP", "one");
  Tar("tape.tar", {"TAPEBASE"});
  WriteFile("HOST.CNF", "TAPE = " + Path("tape.tar") + "\r\n");
  WriteRpf({"ONE.ZIP", "NOSUCH.ZIP"});
  WriteFile("CALLER.DAT", "JOHN SMITH\r\n1\r\n");

  EXPECT_EQ(Run({"RESTORE", "/w", "1", "/f", DosPath("restore.rpf")}), kEztapeSomeMissing) << said_;
  FileStamp stamp;
  ASSERT_TRUE(DosFileStampOf(Path("restore/ONE.ZIP"), &stamp));
  EXPECT_EQ(ReadFile(Path("CALLER.DAT")),
            "JOHN SMITH\r\n1\r\n" + FileStampLine("ONE.ZIP", stamp) + "\r\n");
}

// Run by hand, with no record of the door's (or a link in its place),
// eztape restores all the same and writes no record.
TEST_F(EztapeProgram, WithoutTheDoorsRecordNothingIsNoted) {
  WriteFile("src/TAPEBASE/AREA1/ONE.ZIP", "one");
  Tar("tape.tar", {"TAPEBASE"});
  WriteFile("HOST.CNF", "TAPE = " + Path("tape.tar") + "\r\n");
  WriteRpf({"ONE.ZIP"});
  EXPECT_EQ(Run({"RESTORE", "/w", "1", "/f", DosPath("restore.rpf")}), kEztapeAllRestored) << said_;
  EXPECT_FALSE(Exists(Path("CALLER.DAT")));

  WriteFile("elsewhere.txt", "keep me\n");
  ASSERT_EQ(symlink(Path("elsewhere.txt").c_str(), Path("CALLER.DAT").c_str()), 0);
  EXPECT_EQ(Run({"RESTORE", "/w", "1", "/f", DosPath("restore.rpf")}), kEztapeAllRestored) << said_;
  EXPECT_EQ(ReadFile(Path("elsewhere.txt")), "keep me\n");
}

TEST_F(EztapeProgram, SaysWhyItCannotStart) {
  // Readable but without a TAPE line, so the last case gets past its arguments and parameter file
  // and fails only for want of a tape.
  WriteFile("HOST.CNF", "COM1 = /dev/null\r\n");
  WriteRpf({"ONE.ZIP"});
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "usage: eztape RESTORE"},
      {{"BACKUP", "/f", Path("RESTORE.RPF")}, "only RESTORE"},
      {{"RESTORE", "/w", "1"}, "usage: eztape RESTORE"},
      {{"RESTORE", "/w", "1", "/f", Path("NONE.RPF")}, "cannot read the parameter file"},
      {{"RESTORE", "/w", "1", "/f", Path("RESTORE.RPF")}, "no tape: HOST.CNF names none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), kEztapeFailed) << c.message;
    EXPECT_NE(said_.find(c.message), std::string::npos) << said_;
  }
  WriteFile("HOST.CNF", "TAPE = " + Path("none.tar") + "\r\n");
  EXPECT_EQ(Run({"RESTORE", "/w", "1", "/f", Path("RESTORE.RPF")}), kEztapeFailed);
  EXPECT_NE(said_.find("is not there"), std::string::npos) << said_;
  // HOST.CNF still names a tape that is not there; the complaint about the target must come out
  // even so.
  WriteFile("RESTORE.RPF", "/t " + Path("no-such-dir") + "\r\n \r\n");
  EXPECT_EQ(Run({"RESTORE", "/w", "1", "/f", Path("RESTORE.RPF")}), kEztapeFailed);
  EXPECT_NE(said_.find("target directory"), std::string::npos) << said_;
}

}  // namespace

// The DOS file services: text files by lines, appends, records, the open
// test, delete and close-all, and the error number of each failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/failure_report.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using DosFilesTest = DosTest;

// Drives the DOS file services with DOS paths on scratch drive D:, while plain host calls plant
// files beforehand and inspect the bytes afterwards. The fixture installs an error exit that
// throws, so ErrorOf can turn a failed operation into a DosError to compare. Where a second
// process is needed, the test forks and the child ends with _exit, leaving the verdict to the
// parent. The error suites at the end run without the fixture, so the ones that depend on the
// error exit set it themselves.
std::vector<std::string> ReadAll(const std::string& path) {
  DosTextFile f;
  f.OpenRead(path);
  std::vector<std::string> lines;
  while (!f.Eof()) lines.push_back(f.ReadLine());
  return lines;
}

TEST_F(DosFilesTest, ReadsLinesEndingInCrLfOrLfAndAnUnendedLastLine) {
  // A line end closes a line and does not open another: "ONE\r\nTWO\r\n" is two lines, not three.
  // In "\r\n\nX\r\n" the CR LF and the bare LF each close an empty line before X. An empty file
  // has no line at all, so Eof must hold before the first read.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"ONE\nTWO\n", {"ONE", "TWO"}},
      {"ONE\r\nTWO\nTHREE", {"ONE", "TWO", "THREE"}},
      {"\r\n\nX\r\n", {"", "", "X"}},
      {"A\rB\r\n", {"A\rB"}},   // a lone CR is part of the line
      {"", {}},
  };
  for (const auto& [bytes, lines] : cases) {
    MakeFile("T.TXT", bytes);
    EXPECT_EQ(ReadAll("D:\\T.TXT"), lines) << testing::PrintToString(bytes);
  }
}

TEST_F(DosFilesTest, LinesOfAnyLength) {
  std::string long_line(300000, 'x');
  // A run of a single letter would look right even with its pieces put together in the wrong
  // order; the one 'y' pins a position inside the line.
  long_line[4095] = 'y';
  MakeFile("LONG.TXT", long_line + "\r\nshort\r\n" + long_line);
  EXPECT_EQ(ReadAll("D:\\long.txt"), (std::vector<std::string>{long_line, "short", long_line}));
}

TEST_F(DosFilesTest, BoundedLinesStopAtTheBoundWithoutReadingOn) {
  struct Case {
    std::string bytes;
    // Also gives the line number expected in the failure text, which counts from one.
    size_t good_lines;   // read before the line that is too long, if any
    bool too_long;
  };
  const std::string just(10, 'x');
  const Case cases[] = {
      {just + "\r\n" + just + "\n" + just, 3, false},   // every ending, exactly the bound
      {just + "\r\n" + just + "y\r\n", 1, true},
      {"a\n" + just + "y", 1, true},                     // the last line, unended
      {just + "y\n", 0, true},
      {std::string(300000, 'z'), 0, true},               // no line end anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    MakeFile("T.TXT", c.bytes);
    DosTextFile f;
    f.OpenRead("D:\\T.TXT");
    f.BoundLines(10);
    // The bound is inclusive and leaves out the line end: ten characters and CR LF still pass,
    // eleven characters do not.
    for (size_t i = 0; i < c.good_lines; ++i) EXPECT_LE(f.ReadLine().size(), 10u);
    if (c.too_long) {
      EXPECT_EQ(ErrorOf([&] { f.ReadLine(); }), DosError::kOverflow);
      EXPECT_EQ(FailureCause(), "T.TXT line " + std::to_string(c.good_lines + 1) +
                                    ": longer than 10 characters in " + root);
    }
    // The second and third cases expect the very same text, so a cause left over from one could
    // pass for the other's.
    ClearFailure();
  }
}

TEST_F(DosFilesTest, ReadingPastTheEndTakesTheErrorExit) {
  MakeFile("T.TXT", "ONLY\r\n");
  DosTextFile f;
  f.OpenRead("D:\\T.TXT");
  EXPECT_EQ(f.ReadLine(), "ONLY");
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(); }), DosError::kReadPastEnd);
  // A file that was never opened gives a different error from one read to its end.
  DosTextFile closed;
  EXPECT_EQ(ErrorOf([&] { closed.ReadLine(); }), DosError::kFileNotOpen);
  EXPECT_EQ(ErrorOf([&] { closed.WriteLine("x"); }), DosError::kFileNotOpen);
}

TEST_F(DosFilesTest, WritesCrLfAndCreateReplacesTheFileWhateverItsCase) {
  MakeFile("list.dat", "OLD LINE\r\nOLD LINE 2\r\n");
  DosTextFile f;
  f.Create("D:\\LIST.DAT");
  f.WriteLine("FIRST");
  f.Write("RAW");
  // Write adds no line end, so this empty line only supplies the CR LF that finishes "RAW".
  f.WriteLine("");
  f.Close();
  EXPECT_EQ(Contents("list.dat"), "FIRST\r\nRAW\r\n");
  // On a host that tells case apart, a second file beside list.dat would mean the existing name
  // was not matched.
  EXPECT_FALSE(std::filesystem::exists(Host("LIST.DAT")));
  // A new file takes the name as written.
  f.Create("D:\\NEW.DAT");
  f.Close();
  EXPECT_TRUE(std::filesystem::exists(Host("NEW.DAT")));
}

// The door's own work files: what is planted at their names (a link to a
// file elsewhere, a second name of one, a FIFO) is replaced, never written
// through, and a link is never read through.
TEST_F(DosFilesTest, OwnFilesAreNeverWrittenOrReadThroughWhatIsPlantedThere) {
  // The lambdas capture nothing, so they convert to plain function pointers. They return void
  // because ASSERT_EQ needs that, and a failed one leaves only the lambda, not the test.
  const struct {
    const char* name;
    void (*plant)(const std::string& at, const std::string& target);
  } cases[] = {
      {"a symbolic link",
       [](const std::string& at, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
       }},
      {"a hard link",
       [](const std::string& at, const std::string& target) {
         ASSERT_EQ(link(target.c_str(), at.c_str()), 0);
       }},
      {"a FIFO", [](const std::string& at, const std::string&) {
         ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFile("PRECIOUS.TXT", "KEEP ME\r\n");
    // The round before left a regular file here, and symlink, link and mkfifo all fail on a name
    // that exists.
    std::filesystem::remove(Host("FILES.DAT"));
    c.plant(Host("FILES.DAT"), Host("PRECIOUS.TXT"));
    DosTextFile f;
    f.CreateOwn("D:\\FILES.DAT");
    f.WriteLine("TETRIS.ZIP");
    f.Close();
    EXPECT_EQ(Contents("PRECIOUS.TXT"), "KEEP ME\r\n");
    EXPECT_EQ(Contents("FILES.DAT"), "TETRIS.ZIP\r\n");
    // symlink_status looks at the name itself; a plain status would follow a link and report its
    // regular target.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Host("FILES.DAT"))));
    f.OpenReadOwn("D:\\FILES.DAT");   // the door's own file now
    EXPECT_EQ(f.ReadLine(), "TETRIS.ZIP");
    f.Close();
  }
  std::filesystem::remove(Host("FILES.DAT"));
  ASSERT_EQ(symlink(Host("PRECIOUS.TXT").c_str(), Host("FILES.DAT").c_str()), 0);
  DosTextFile f;
  // The same error the table test expects for ELOOP.
  EXPECT_EQ(ErrorOf([&] { f.OpenReadOwn("D:\\FILES.DAT"); }), DosError::kPathNotFound);
  EXPECT_FALSE(f.IsOpen());
  f.OpenRead("D:\\FILES.DAT");   // any other file may be a link
  EXPECT_EQ(f.ReadLine(), "KEEP ME");
}

TEST_F(DosFilesTest, AppendKeepsWhatWasThereAndCreatesAMissingFile) {
  MakeFile("ACTIVITY.LOG", "EARLIER\r\n");
  DosTextFile log;
  log.Append("D:\\activity.log");
  log.WriteLine("LATER");
  log.Close();
  EXPECT_EQ(Contents("ACTIVITY.LOG"), "EARLIER\r\nLATER\r\n");
  log.Append("D:\\FRESH.LOG");
  log.WriteLine("ONE");
  log.Close();
  EXPECT_EQ(Contents("FRESH.LOG"), "ONE\r\n");
}

// Two nodes appending to one log at once: every line arrives whole.
TEST_F(DosFilesTest, AppendsFromTwoProcessesNeverInterleave) {
  constexpr int kLines = 400;
  const std::string a(200, 'A'), b(200, 'B');
  // Made before the fork, so both processes append to one existing file and neither has to create
  // it.
  DosTextFile create;
  create.Create("D:\\SHARED.LOG");
  create.Close();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const std::string& mine = child == 0 ? a : b;
  {
    // The inner scope closes the log before the child's _exit, which runs no destructors, and
    // before the parent reads the file back.
    DosTextFile log;
    log.Append("D:\\SHARED.LOG");
    for (int i = 0; i < kLines; ++i) log.WriteLine(mine);
  }
  // _exit keeps the child out of the fixture's TearDown, which would remove the scratch tree while
  // the parent still uses it.
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Counting both kinds catches lost lines as well as broken ones: 400 of each must be there,
  // whatever their order.
  int as = 0, bs = 0;
  for (const std::string& line : ReadAll("D:\\SHARED.LOG")) {
    if (line == a) ++as;
    else if (line == b) ++bs;
    else ADD_FAILURE() << "a broken line of " << line.size() << " bytes";
  }
  EXPECT_EQ(as, kLines);
  EXPECT_EQ(bs, kLines);
}

TEST_F(DosFilesTest, OpenFailuresHaveTheirOwnNumbers) {
  MakeDir("Dir");
  MakeFile("FILE.TXT", "x");
  struct Case {
    std::string path;
    DosError error;
  };
  // Only a missing last name is "file not found". A folder before it that is missing, or is really
  // a file as in FILE.TXT\X.TXT, is "path not found", and an unmapped drive is "not ready".
  const std::vector<Case> cases = {
      {"D:\\MISSING.TXT", DosError::kFileNotFound},
      {"D:\\NODIR\\FILE.TXT", DosError::kPathNotFound},
      {"D:\\FILE.TXT\\X.TXT", DosError::kPathNotFound},
      {"Q:\\FILE.TXT", DosError::kNotReady},
      {"D:\\DIR", DosError::kAccessDenied},
      {"", DosError::kBadFileName},
      {"D:\\" + std::string(300, 'L'), DosError::kBadFileName},
  };
  // Text and record files must agree on the error for each path.
  for (const Case& c : cases) {
    DosTextFile f;
    EXPECT_EQ(ErrorOf([&] { f.OpenRead(c.path); }), c.error) << c.path;
    EXPECT_FALSE(f.IsOpen());
    DosRecordFile r;
    EXPECT_EQ(ErrorOf([&] { r.Open(c.path, true); }), c.error) << c.path;
  }
  DosTextFile w;
  EXPECT_EQ(ErrorOf([&] { w.Create("Q:\\NEW.TXT"); }), DosError::kNotReady);
  EXPECT_EQ(ErrorOf([&] { w.Append("D:\\NODIR\\NEW.TXT"); }), DosError::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { w.Create("D:\\DIR"); }), DosError::kAccessDenied);
}

// What the child finds: 0 when both answers were right.
int CheckUnreadable(const std::string& path) {
  InstallErrorExit(ThrowDosFailed);
  DosTextFile f;
  // Stays kNone if the open succeeds, so a file that opens after all also ends in status 1.
  DosError error = DosError::kNone;
  try {
    f.OpenRead(path);
  } catch (const DosFailed& e) {
    error = e.error;
  }
  if (error != DosError::kAccessDenied) return 1;
  return DosCanOpenForRead(path) ? 2 : 0;
}

TEST_F(DosFilesTest, UnreadableFileIsDeniedAndCountsAsMissing) {
  MakeFile("SECRET.DAT", "x");
  ASSERT_EQ(chmod(Host("SECRET.DAT").c_str(), 0), 0);
  // mkdtemp makes the directory for its owner alone. Without this, the other user would be stopped
  // at the directory and the file's own mode would go untested.
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  // Root reads every file: the check runs as nobody in a child.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. When
    // the tests do not run as root nothing is switched: mode 0 shuts out the owner too.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    _exit(CheckUnreadable("D:\\SECRET.DAT"));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_NE(WEXITSTATUS(status), 1) << "opening it did not say access denied";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the open test found it readable";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosFilesTest, OpenTestCountsOnlyReadableRegularFiles) {
  MakeDir("Dir");
  MakeFile("Main", "menu");
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0600), 0);
  // None of these calls is wrapped in ErrorOf: the open test answers false for a bad path, and
  // taking the error exit would throw and fail the test.
  EXPECT_TRUE(DosCanOpenForRead("D:\\MAIN"));
  EXPECT_TRUE(DosCanOpenForRead(Host("Main")));
  EXPECT_FALSE(DosCanOpenForRead("D:\\MAING"));
  EXPECT_FALSE(DosCanOpenForRead("D:\\DIR"));
  EXPECT_FALSE(DosCanOpenForRead("D:\\PIPE"));   // and does not wait for a writer
  EXPECT_FALSE(DosCanOpenForRead("Q:\\MAIN"));
  EXPECT_FALSE(DosCanOpenForRead("D:\\NODIR\\MAIN"));
  EXPECT_FALSE(DosCanOpenForRead(""));
}

TEST_F(DosFilesTest, DeleteRemovesTheFileWhateverItsCase) {
  MakeFile("files.dat", "x");
  DosDelete("D:\\FILES.DAT");
  EXPECT_FALSE(std::filesystem::exists(Host("files.dat")));
  MakeDir("Dir");
  EXPECT_EQ(ErrorOf([] { DosDelete("D:\\FILES.DAT"); }), DosError::kFileNotFound);
  EXPECT_EQ(ErrorOf([] { DosDelete("D:\\DIR"); }), DosError::kAccessDenied);
  EXPECT_EQ(ErrorOf([] { DosDelete("Q:\\X.DAT"); }), DosError::kNotReady);
  EXPECT_EQ(ErrorOf([] { DosDelete("D:\\NODIR\\X.DAT"); }), DosError::kPathNotFound);
  EXPECT_TRUE(std::filesystem::is_directory(Host("Dir")));
}

TEST_F(DosFilesTest, CloseAllClosesEveryOpenFile) {
  MakeFile("A.TXT", "a\r\n");
  MakeFile("B.DAT", std::string(10, 'b'));
  DosTextFile reading, writing, never_opened;
  DosRecordFile records;
  reading.OpenRead("D:\\A.TXT");
  writing.Append("D:\\LOG.TXT");
  records.Open("D:\\B.DAT", false);
  {
    DosTextFile gone;   // closed by its destructor, forgotten by close-all
    // Close-all must not reach this object once its scope has ended.
    gone.OpenRead("D:\\A.TXT");
  }
  DosCloseAllFiles();
  EXPECT_FALSE(reading.IsOpen());
  EXPECT_FALSE(writing.IsOpen());
  EXPECT_FALSE(records.IsOpen());
  EXPECT_FALSE(never_opened.IsOpen());
  EXPECT_EQ(ErrorOf([&] { writing.WriteLine("late"); }), DosError::kFileNotOpen);
  // A file can be opened again afterwards.
  reading.OpenRead("D:\\A.TXT");
  EXPECT_EQ(reading.ReadLine(), "a");
}

TEST_F(DosFilesTest, RecordsOf1024BytesWithAShortLastOne) {
  std::string bytes;
  // 26 does not divide 1024, so the records start on different letters: record 0 on 'A', record 1
  // on 'K', record 2 on 'U'. A read at the wrong record cannot match by chance.
  for (int i = 0; i < 2500; ++i) bytes += static_cast<char>('A' + i % 26);
  MakeFile("MAIN", bytes);
  DosRecordFile f;
  f.Open("D:\\main", true);
  EXPECT_EQ(f.Size(), 2500);
  uint8_t buffer[DosRecordFile::kRecordSize];
  ASSERT_EQ(f.ReadRecord(1, buffer), 1024u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 1024), bytes.substr(1024, 1024));
  // Records count from zero, so record 2 starts at byte 2048 and has 2500 - 2048 = 452 bytes left.
  ASSERT_EQ(f.ReadRecord(2, buffer), 452u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 452), bytes.substr(2048));
  // Reading a record beyond the end returns 0, unlike ReadLine, which takes the error exit there.
  EXPECT_EQ(f.ReadRecord(3, buffer), 0u);
  f.Close();
  EXPECT_EQ(ErrorOf([&] { f.ReadRecord(0, buffer); }), DosError::kFileNotOpen);
}

// Tries a write lock through a descriptor of its own and reports whether it was refused. An
// F_OFD_SETLK lock belongs to the open file description, so it conflicts with locks held elsewhere
// in this same process; ordinary process-owned locks would not.
bool WriteLockRefused(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  // Zeroed on purpose: a length of 0 reaches to the end of the file, and this kind of lock
  // requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool refused = fcntl(fd, F_OFD_SETLK, &lock) != 0;
  close(fd);
  return refused;
}

TEST_F(DosFilesTest, UnsharedRecordFileKeepsWritersOutWhileOpen) {
  MakeFile("MAIN", "menu");
  DosRecordFile f;
  f.Open("D:\\MAIN", false);
  EXPECT_TRUE(WriteLockRefused(Host("MAIN")));
  f.Close();
  EXPECT_FALSE(WriteLockRefused(Host("MAIN")));
  f.Open("D:\\MAIN", true);
  EXPECT_FALSE(WriteLockRefused(Host("MAIN")));
}

TEST_F(DosFilesTest, UnsharedOpenOfAFileBeingWrittenIsDenied) {
  MakeFile("MAIN", "menu");
  int fd = open(Host("MAIN").c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The test plays the other program here and keeps the lock until its descriptor is closed at the
  // end.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  DosRecordFile f;
  EXPECT_EQ(ErrorOf([&] { f.Open("D:\\MAIN", false); }), DosError::kAccessDenied);
  f.Open("D:\\MAIN", true);   // shared: the writer may go on
  EXPECT_TRUE(f.IsOpen());
  close(fd);
}

TEST(DosErrorTable, HostErrorsMapToOneNumberPerKind) {
  // Several host errors share one DOS error, so the mapping cannot be turned round: ENOSPC, EDQUOT
  // and EFBIG all become kDiskFull.
  const std::vector<std::pair<int, DosError>> cases = {
      {ENOENT, DosError::kFileNotFound},    {ENOTDIR, DosError::kPathNotFound},
      {ELOOP, DosError::kPathNotFound},     {EMFILE, DosError::kTooManyFiles},
      {ENFILE, DosError::kTooManyFiles},    {EACCES, DosError::kAccessDenied},
      {EPERM, DosError::kAccessDenied},     {EISDIR, DosError::kAccessDenied},
      {ENAMETOOLONG, DosError::kBadFileName}, {ENOSPC, DosError::kDiskFull},
      {EDQUOT, DosError::kDiskFull},        {EFBIG, DosError::kDiskFull},
      {EROFS, DosError::kWriteProtected},   {ENXIO, DosError::kNotReady},
      {ENOMEDIUM, DosError::kNotReady},     {EIO, DosError::kDeviceIo},
      {EBADF, DosError::kFileNotOpen},
  };
  for (const auto& [host, door] : cases) EXPECT_EQ(DosErrorFromErrno(host), door) << host;
}

TEST(DosErrorExit, ReachesTheInstalledExitWithTheNumber) {
  InstallErrorExit(ThrowDosFailed);
  try {
    DosFail(DosError::kDiskFull);
    // Reached only if DosFail returns, which callers must be able to rule out.
    ADD_FAILURE() << "DosFail came back";
  } catch (const DosFailed& e) {
    EXPECT_EQ(e.error, DosError::kDiskFull);
  }
  // No fixture cleans up here, so the throwing exit is taken out by hand.
  InstallErrorExit(nullptr);
}

TEST(DosErrorExit, WithoutAnExitInstalledTheProcessEndsWithStatusOne) {
  InstallErrorExit(nullptr);
  // EXPECT_EXIT runs the call in a child process and matches the text against its stderr; 3 is the
  // number of kPathNotFound.
  EXPECT_EXIT(DosFail(DosError::kPathNotFound), testing::ExitedWithCode(1), "error # 3");
}

}  // namespace

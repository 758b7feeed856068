/*
 * Checks the reading of tar listings, first by parsing hand-written lines, then on archives the
 * real tar makes in a scratch directory. The archive tests call Check before List or Extract and
 * read the reason for a failure from a shared error string. A missing path, a path of the wrong
 * kind, a file that is not tar and a full disk are told apart by their wording. The last test
 * chooses a member from a list built by hand, with no archive behind it.
 */
#include "tools/tape_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tools/tool_fixture.h"
#include "tools/eztape.h"
#include "tools/tape_kind.h"

namespace {

TEST(TarListing, ParsesEachKindOfLine) {
  // One member takes every parse, so a type checked after a later line must have replaced the one
  // before it.
  TapeMember m;
  ASSERT_TRUE(ParseListingLine(
      "-rw-r--r-- 0/0            1234 2024-01-31 12:00 \"BASE/AREA/FILE.ZIP\"", &m));
  EXPECT_EQ(m.name, "BASE/AREA/FILE.ZIP");
  EXPECT_EQ(m.type, '-');
  EXPECT_EQ(m.size, 1234);
  ASSERT_TRUE(ParseListingLine(
      "lrwxrwxrwx 0/0               0 2024-01-31 12:00 \"A/L\" -> \"/etc/passwd\"", &m));
  EXPECT_EQ(m.name, "A/L");
  EXPECT_EQ(m.type, 'l');
  ASSERT_TRUE(ParseListingLine(
      "hrw-r--r-- 0/0               0 2024-01-31 12:00 \"A/H\" link to \"A/F\"", &m));
  EXPECT_EQ(m.type, 'h');
  // A device has its major and minor numbers where a file has its size, so "1,3" must not fail the
  // line, though "x4" for a plain file does.
  ASSERT_TRUE(ParseListingLine(
      "crw-r--r-- 0/0             1,3 2024-01-31 12:00 \"DEV\"", &m));
  EXPECT_EQ(m.type, 'c');
  // After the compiler's own unescaping the line still holds tar's escapes: \303\251 are octal for
  // the two bytes c3 a9, which the name must carry raw.
  ASSERT_TRUE(ParseListingLine(
      "-rw-r--r-- 0/0               4 2024-01-31 12:00 \"sp ace \\\"q\\\" \\\\ \\n\\303\\251\"",
      &m));
  EXPECT_EQ(m.name, "sp ace \"q\" \\ \n\xc3\xa9");
  EXPECT_FALSE(ParseListingLine("tar: something went wrong", &m));
  // Without its closing quote the name's end is unknown, so the line is refused rather than taken
  // as "open".
  EXPECT_FALSE(ParseListingLine("-rw-r--r-- 0/0 4 2024-01-31 12:00 \"open", &m));
  EXPECT_FALSE(ParseListingLine("-rw-r--r-- 0/0 x4 2024-01-31 12:00 \"A\"", &m));
}

TEST(TarListing, UnquotesCEscapes) {
  std::string out;
  ASSERT_TRUE(UnquoteC("a\\tb\\\\c\\\"d\\177", &out));
  EXPECT_EQ(out, "a\tb\\c\"d\177");
  EXPECT_FALSE(UnquoteC("dangling\\", &out));
  EXPECT_FALSE(UnquoteC("\\q", &out));
}

class TapeArchiveTest : public ScratchDirTest {};

// The listing of a real archive, names that need quoting included, and the
// extraction of one occurrence of a name stored twice.
TEST_F(TapeArchiveTest, ListsAndExtractsFromARealArchive) {
  WriteFile("src/BASE/AREA/FILE.ZIP", "first copy\n");
  WriteFile("src/BASE/AREA/odd \"name\" \\x.txt", "odd\n");
  Tar("tape.tar", {"BASE"});
  WriteFile("src/BASE/AREA/FILE.ZIP", "second, longer copy\n");
  // Mode -r appends, so the archive now holds the name twice, the older copy first. The Tar helper
  // would not do here: its -c starts the archive afresh.
  ASSERT_EQ(RunChild({"tar", "-C", Path("src"), "-rf", Path("tape.tar"), "BASE/AREA/FILE.ZIP"},
                     -1, nullptr, nullptr)
                .status,
            0);

  TapeArchive tape(Path("tape.tar"));
  std::string error;
  ASSERT_TRUE(tape.Check(&error)) << error;
  EXPECT_FALSE(tape.is_device());
  std::vector<TapeMember> members;
  ASSERT_TRUE(tape.List(&members, &error)) << error;
  std::vector<std::string> names;
  for (const TapeMember& m : members) names.push_back(m.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "BASE/AREA/FILE.ZIP"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "BASE/AREA/odd \"name\" \\x.txt"), 1);

  // Occurrences count from 1 in archive order. Each goes to a new temporary file, so the first
  // copy's bytes cannot mix with the second's.
  for (int occurrence : {1, 2}) {
    FILE* f = std::tmpfile();
    ASSERT_TRUE(tape.Extract("BASE/AREA/FILE.ZIP", occurrence, fileno(f), &error)) << error;
    EXPECT_EQ(Contents(f), occurrence == 1 ? "first copy\n" : "second, longer copy\n");
    std::fclose(f);
  }
  FILE* f = std::tmpfile();
  ASSERT_TRUE(tape.Extract("BASE/AREA/odd \"name\" \\x.txt", 1, fileno(f), &error)) << error;
  EXPECT_EQ(Contents(f), "odd\n");
  std::fclose(f);
}

TEST_F(TapeArchiveTest, ATapeThatIsMissingOrNotAnArchiveIsSaidSo) {
  std::string error;
  TapeArchive missing(Path("nothere.tar"));
  EXPECT_FALSE(missing.Check(&error));
  EXPECT_NE(error.find("is not there"), std::string::npos) << error;

  // The scratch directory itself exists, so this gets past the missing case and is refused for its
  // kind.
  TapeArchive directory(dir_);
  EXPECT_FALSE(directory.Check(&error));
  EXPECT_NE(error.find("neither a tape device nor a tar archive"), std::string::npos) << error;

  WriteFile("junk.tar", std::string(3000, 'x'));
  TapeArchive junk(Path("junk.tar"));
  std::vector<TapeMember> members;
  // Check accepts a regular file without judging its contents; it is List that finds the 3000
  // letters are no archive.
  ASSERT_TRUE(junk.Check(&error));
  EXPECT_FALSE(junk.List(&members, &error));
  EXPECT_EQ(error, "the tape " + Path("junk.tar") + " is not a tar archive, it looks like text");

  // A character device that is no tape: mt cannot rewind it.
  TapeArchive not_a_tape("/dev/null");
  ASSERT_TRUE(not_a_tape.Check(&error));
  EXPECT_TRUE(not_a_tape.is_device());
  EXPECT_FALSE(not_a_tape.List(&members, &error));
  EXPECT_NE(error.find("cannot rewind"), std::string::npos) << error;
}

// A tape cut short inside its first header is no archive; one whose first
// header is sound but whose member is cut short is a damaged archive, and
// tar's reason is given rather than its closing lines that it stops.
TEST_F(TapeArchiveTest, ATapeCutShortIsToldFromOneThatIsNoArchive) {
  WriteFile("src/B/A/X.ZIP", std::string(5000, 'x'));
  Tar("tape.tar", {"B/A/X.ZIP"});
  const std::string whole = ReadFile(Path("tape.tar"));
  std::string error;
  std::vector<TapeMember> members;

  WriteFile("head.tar", whole.substr(0, 300));
  TapeArchive head(Path("head.tar"));
  ASSERT_TRUE(head.Check(&error));
  EXPECT_FALSE(head.List(&members, &error));
  EXPECT_EQ(error,
            "the tape " + Path("head.tar") +
                " is not a tar archive, it is cut short: 300 bytes, less than one tar block");

  // The header promises 5000 bytes of data, and only 10 follow it.
  WriteFile("bad.tar", whole.substr(0, 512) + std::string(10, '\0'));
  const std::string bad_head = ReadFile(Path("bad.tar")).substr(0, 512);
  // Makes sure the cut left the header sound; otherwise the test would be exercising the case of
  // no archive at all.
  ASSERT_TRUE(IsTarHeader(bad_head));
  TapeArchive bad(Path("bad.tar"));
  ASSERT_TRUE(bad.Check(&error));
  // Damage after a good header does not fail List: the reason is kept in damage(), which names the
  // member where reading stopped.
  ASSERT_TRUE(bad.List(&members, &error)) << error;
  EXPECT_EQ(bad.damage(), "the tape " + Path("bad.tar") +
                              " cannot be read past B/A/X.ZIP: tar: Unexpected EOF in archive");
}

// A member written to a disk that fills up: said to be a full disk, not a
// tape tar could not read.
TEST_F(TapeArchiveTest, AFullDiskIsSaidToBeOne) {
  WriteFile("src/B/A/X.ZIP", std::string(100000, 'x'));
  Tar("tape.tar", {"B"});
  TapeArchive tape(Path("tape.tar"));
  std::string error;
  ASSERT_TRUE(tape.Check(&error)) << error;
  // Every write to this device fails with "no space left", which gives a full disk without filling
  // one.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(tape.Extract("B/A/X.ZIP", 1, full, &error));
  close(full);
  EXPECT_EQ(error, kTapeDiskFull);
}

TEST(FindMember, TakesTheLastSafeCopyAndSaysWhyAnUnsafeOneIsSkipped) {
  std::vector<TapeMember> members = {{"BASE/AREA/FILE.ZIP", '-', 1},
                                     {"/BASE/AREA/FILE.ZIP", '-', 2},
                                     {"./base/area/file.zip", '-', 3},
                                     {"BASE/AREA/OTHER.ZIP", '-', 4}};
  std::string refusal;
  // Index 0 matches too, but the later copy wins. Index 1 is passed over for its leading slash,
  // and index 2 matches despite its "./" and lower case.
  EXPECT_EQ(FindMember(members, "BASE/AREA/FILE.ZIP", &refusal), 2);
  EXPECT_EQ(FindMember(members, "BASE/AREA/NONE.ZIP", &refusal), -1);
  // No reason is left by either call: the first found a safe copy beside the absolute one, and the
  // second had no copy to refuse.
  EXPECT_TRUE(refusal.empty());
  std::vector<TapeMember> only_absolute = {{"/BASE/AREA/FILE.ZIP", '-', 2}};
  EXPECT_EQ(FindMember(only_absolute, "BASE/AREA/FILE.ZIP", &refusal), -1);
  EXPECT_NE(refusal.find("an absolute name"), std::string::npos) << refusal;
}

}  // namespace

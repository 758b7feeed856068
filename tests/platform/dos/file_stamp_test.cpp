/*
 * Checks the stamp that ties a delete to one exact file. The text form is tested first, with no
 * files involved: a line is written, parsed back and compared, and malformed lines must be
 * refused. The fixture test then takes stamps through DOS paths, changes the tree behind them
 * through host paths, and tries the deletes last, so the stamps describe the tree as it was before
 * the change.
 */
#include "platform/dos/file_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/platform/dos/dos_fixture.h"

namespace {

class FileStampTest : public DosTest {};

TEST(FileStampLine, ReadsBackWhatItWrote) {
  // The 5 comes out padded to nine digits, .000000005; a bare .5 would read as half a second, and
  // the next test has it refused.
  const FileStamp stamp{1234, 1767323400, 5, 131077};
  const std::string line = FileStampLine("TETRIS.ZIP", stamp);
  EXPECT_EQ(line, "TETRIS.ZIP 1234 1767323400.000000005 131077");
  std::string name;
  FileStamp back;
  ASSERT_TRUE(ParseFileStampLine(line, &name, &back));
  EXPECT_EQ(name, "TETRIS.ZIP");
  EXPECT_EQ(back, stamp);
}

TEST(FileStampLine, RefusesWhatIsNotOne) {
  // Each row breaks the form in one place: a field missing or too many, a fraction absent or
  // short, a sign, an empty name, a doubled blank, a number too big for 64 bits.
  for (const char* line :
       {"", "TETRIS.ZIP", "TETRIS.ZIP 1234 1767323400.000000005",
        "TETRIS.ZIP 1234 1767323400 131077", "TETRIS.ZIP 1234 1767323400.5 131077",
        "TETRIS.ZIP -1 1767323400.000000005 131077",
        "TETRIS.ZIP 1234 1767323400.000000005 131077 more", " 1234 1767323400.000000005 131077",
        "TETRIS.ZIP 1234  1767323400.000000005 131077",
        "TETRIS.ZIP 99999999999999999999 1767323400.000000005 1"}) {
    std::string name;
    FileStamp stamp;
    EXPECT_FALSE(ParseFileStampLine(line, &name, &stamp)) << line;
  }
}

TEST_F(FileStampTest, OnlyTheFileThatStillHasItsStampIsDeleted) {
  MakeFile("SAME.ZIP", "same");
  MakeFile("CHANGED.ZIP", "before");
  MakeFile("ELSEWHERE.TXT", "keep me");
  FileStamp same, changed, linked;
  ASSERT_TRUE(DosFileStampOf("D:\\same.zip", &same));
  ASSERT_TRUE(DosFileStampOf("D:\\CHANGED.ZIP", &changed));
  ASSERT_TRUE(DosFileStampOf("D:\\ELSEWHERE.TXT", &linked));
  // Another file put in its place holds the same bytes, but is not the same.
  MakeFile("NEW.TMP", "before");
  // Both files exist until the rename, so they cannot share an inode number; deleting and creating
  // again might reuse it.
  ASSERT_EQ(rename(Host("NEW.TMP").c_str(), Host("CHANGED.ZIP").c_str()), 0);
  ASSERT_EQ(symlink(Host("ELSEWHERE.TXT").c_str(), Host("LINK.ZIP").c_str()), 0);

  EXPECT_TRUE(DosDeleteIfStamped("D:\\SAME.ZIP", same));
  EXPECT_FALSE(DosDeleteIfStamped("D:\\CHANGED.ZIP", changed));
  // The stamp is the link target's own, so a check that followed the link would find a match and
  // delete.
  EXPECT_FALSE(DosDeleteIfStamped("D:\\LINK.ZIP", linked));
  EXPECT_FALSE(DosDeleteIfStamped("D:\\NONE.ZIP", same));
  EXPECT_FALSE(std::filesystem::exists(Host("SAME.ZIP")));
  EXPECT_TRUE(std::filesystem::exists(Host("CHANGED.ZIP")));
  EXPECT_TRUE(std::filesystem::is_symlink(Host("LINK.ZIP")));
  EXPECT_TRUE(std::filesystem::exists(Host("ELSEWHERE.TXT")));
  EXPECT_FALSE(DosFileStampOf("D:\\", &same));
}

}  // namespace

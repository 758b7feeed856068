/*
 * Tests how a file named in a restore list is matched with a member name stored in an archive, and
 * which names are refused on either side. A list source goes through SourceToMemberName and an
 * archive name through FoldMemberName, and SameMember compares the two results. CheckSource and
 * CheckMemberName are handed the raw text instead, since folding removes marks they have to see.
 * Tables of labelled cases drive these checks, and two plain tests fix the exact folded form and
 * the name taken from the list.
 */
#include "tools/member_name.h"

#include <gtest/gtest.h>

#include "tests/case_name.h"

namespace {

struct MatchCase {
  const char* label;    // the case's name in the test list
  const char* source;   // as the restore list writes it
  const char* member;   // as the archive stores it
  bool same;
};

class MemberMatch : public ::testing::TestWithParam<MatchCase> {};

// Folding keeps the letter case (FoldedForm expects "abs/x" and "BASE/AREA/FILE.ZIP"), so it is
// SameMember that has to treat "file.zip" and "FILE.ZIP" as one name.
TEST_P(MemberMatch, FoldsBothSidesAndIgnoresCase) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(SameMember(SourceToMemberName(c.source), FoldMemberName(c.member)), c.same)
      << c.source << " vs " << c.member;
}

// The whole path has to match: a missing first folder (AREA/FILE.ZIP) or an extra one
// (X/BASE/AREA/FILE.ZIP) makes another member. Empty parts from doubled separators drop out, but a
// folder named by one blank is a real part, so "BASE/ /FILE.ZIP" and "BASE/FILE.ZIP" stay
// different.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberMatch,
    ::testing::Values(
        MatchCase{"LowerCaseMember", "1:\\BASE\\AREA\\FILE.ZIP", "base/area/file.zip", true},
        MatchCase{"SameCase", "1:\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZIP", true},
        MatchCase{"DotAndDoubleSlash", "1:\\BASE\\AREA\\FILE.ZIP", "./BASE//AREA/FILE.ZIP", true},
        MatchCase{"DotsInside", "1:\\BASE\\AREA\\FILE.ZIP", "././BASE/AREA/./FILE.ZIP", true},
        MatchCase{"BackslashMember", "1:\\BASE\\AREA\\FILE.ZIP", "BASE\\AREA\\FILE.ZIP", true},
        MatchCase{"MixedCase", "1:\\BASE\\AREA\\file.zip", "Base/Area/FILE.Zip", true},
        MatchCase{"DoubleBackslashInSource", "1:\\BASE\\\\FILE.ZIP", "BASE/FILE.ZIP", true},
        MatchCase{"DoubleBackslashAfterVolume", "1:\\\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZIP",
                  true},
        MatchCase{"TrailingSlash", "1:\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZIP/", true},
        MatchCase{"ShorterName", "1:\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZI", false},
        MatchCase{"OtherArea", "1:\\BASE\\AREA\\FILE.ZIP", "BASE/OTHER/FILE.ZIP", false},
        MatchCase{"MissingBase", "1:\\BASE\\AREA\\FILE.ZIP", "AREA/FILE.ZIP", false},
        MatchCase{"ExtraLeadingFolder", "1:\\BASE\\AREA\\FILE.ZIP", "X/BASE/AREA/FILE.ZIP", false},
        MatchCase{"BlankFolderName", "1:\\BASE\\ \\FILE.ZIP", "BASE/ /FILE.ZIP", true},
        MatchCase{"BlankFolderNotSkipped", "1:\\BASE\\ \\FILE.ZIP", "BASE/FILE.ZIP", false}),
    ByLabel());

TEST(MemberName, FoldedForm) {
  EXPECT_EQ(FoldMemberName("./BASE//AREA/FILE.ZIP"), "BASE/AREA/FILE.ZIP");
  // The leading slash is folded away, so afterwards an absolute name looks just like a relative
  // one. A check for absolute names must therefore run on the raw name.
  EXPECT_EQ(FoldMemberName("/abs\\x"), "abs/x");
  EXPECT_EQ(SourceToMemberName("1:\\BASE\\AREA\\FILE.ZIP"), "BASE/AREA/FILE.ZIP");
  // Only a volume number is a volume prefix.
  EXPECT_EQ(SourceToMemberName("AB:\\X"), "AB:/X");
}

// The name keeps the list's own letter case, whatever case the matching member has in the archive.
TEST(MemberName, TheRestoredNameIsTheListsOwn) {
  EXPECT_EQ(ListNameOf("1:\\BASE\\AREA\\file.zip"), "file.zip");
  EXPECT_EQ(ListNameOf("1:\\BASE\\ \\FILE.ZIP"), "FILE.ZIP");
  // With no backslash after the volume, the name starts right behind the colon.
  EXPECT_EQ(ListNameOf("1:FILE.ZIP"), "FILE.ZIP");
}

struct SourceCase {
  const char* label;  // the case's name in the test list
  const char* source;
  bool ok;
};

class SourceCheck : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceCheck, RefusesNamesThatCouldLeaveTheTarget) {
  std::string why;
  EXPECT_EQ(CheckSource(GetParam().source, &why), GetParam().ok) << GetParam().source;
  // A refusal must bring a reason with it; what the string holds after an accepted name is left
  // open.
  if (!GetParam().ok) {
    EXPECT_FALSE(why.empty());
  }
}

// Only a part that is exactly ".." climbs, so "..X.ZIP" is an ordinary name. A forward slash in
// the file name is refused even when it does not climb, as in SUB/X.ZIP, because the list
// separates with backslashes while the host would see another folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceCheck,
    ::testing::Values(SourceCase{"PlainName", "1:\\BASE\\AREA\\FILE.ZIP", true},
                      SourceCase{"DotsStartingAName", "1:\\BASE\\AREA\\..X.ZIP", true},
                      SourceCase{"NoName", "1:\\BASE\\AREA\\", false},
                      SourceCase{"Dot", "1:\\BASE\\AREA\\.", false},
                      SourceCase{"DotDot", "1:\\BASE\\AREA\\..", false},
                      SourceCase{"SlashInName", "1:\\BASE\\AREA\\SUB/X.ZIP", false},
                      SourceCase{"ClimbingWithSlashes", "1:\\BASE\\AREA\\../../X.ZIP", false},
                      SourceCase{"ClimbingWithBackslashes", "1:\\BASE\\..\\..\\etc\\passwd", false},
                      SourceCase{"Empty", "", false}),
    ByLabel());

struct MemberCase {
  const char* label;  // the case's name in the test list
  const char* raw;
  bool ok;
};

class MemberCheck : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MemberCheck, RefusesAbsoluteAndClimbingNames) {
  std::string why;
  EXPECT_EQ(CheckMemberName(GetParam().raw, &why), GetParam().ok) << GetParam().raw;
}

// Any ".." part is refused, not just a path that ends up above the top: "BASE\..\FILE.ZIP" goes
// down one and up one, stays inside, and still fails. A leading "./" moves nowhere and is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberCheck,
    ::testing::Values(MemberCase{"Plain", "BASE/AREA/FILE.ZIP", true},
                      MemberCase{"LeadingDot", "./BASE/AREA/FILE.ZIP", true},
                      MemberCase{"DotsStartingAFolder", "BASE/..X/FILE.ZIP", true},
                      MemberCase{"Absolute", "/BASE/AREA/FILE.ZIP", false},
                      MemberCase{"AbsoluteWithBackslash", "\\BASE\\FILE.ZIP", false},
                      MemberCase{"Climbing", "../BASE/FILE.ZIP", false},
                      MemberCase{"ClimbingPastTheTop", "BASE/../../FILE.ZIP", false},
                      MemberCase{"ClimbingWithBackslashes", "BASE\\..\\FILE.ZIP", false},
                      MemberCase{"EndsInDotDot", "BASE/AREA/..", false},
                      MemberCase{"Empty", "", false}),
    ByLabel());

}  // namespace

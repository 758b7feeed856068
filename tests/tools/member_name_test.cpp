#include "tools/member_name.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
  const char* source;   // as the restore list writes it
  const char* member;   // as the archive stores it
  bool same;
};

class MemberMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MemberMatch, FoldsBothSidesAndIgnoresCase) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(SameMember(SourceToMemberName(c.source), FoldMemberName(c.member)), c.same)
      << c.source << " vs " << c.member;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberMatch,
    ::testing::Values(MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "base/area/file.zip", true},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZIP", true},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "./BASE//AREA/FILE.ZIP", true},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "././BASE/AREA/./FILE.ZIP", true},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "BASE\\AREA\\FILE.ZIP", true},
                      MatchCase{"1:\\BASE\\AREA\\file.zip", "Base/Area/FILE.Zip", true},
                      MatchCase{"1:\\BASE\\\\FILE.ZIP", "BASE/FILE.ZIP", true},
                      MatchCase{"1:\\\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZIP", true},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZIP/", true},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "BASE/AREA/FILE.ZI", false},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "BASE/OTHER/FILE.ZIP", false},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "AREA/FILE.ZIP", false},
                      MatchCase{"1:\\BASE\\AREA\\FILE.ZIP", "X/BASE/AREA/FILE.ZIP", false},
                      MatchCase{"1:\\BASE\\ \\FILE.ZIP", "BASE/ /FILE.ZIP", true},
                      MatchCase{"1:\\BASE\\ \\FILE.ZIP", "BASE/FILE.ZIP", false}));

TEST(MemberName, FoldedForm) {
  EXPECT_EQ(FoldMemberName("./BASE//AREA/FILE.ZIP"), "BASE/AREA/FILE.ZIP");
  EXPECT_EQ(FoldMemberName("/abs\\x"), "abs/x");
  EXPECT_EQ(SourceToMemberName("1:\\BASE\\AREA\\FILE.ZIP"), "BASE/AREA/FILE.ZIP");
  // Only a volume number is a volume prefix.
  EXPECT_EQ(SourceToMemberName("AB:\\X"), "AB:/X");
}

TEST(MemberName, TheRestoredNameIsTheListsOwn) {
  EXPECT_EQ(ListNameOf("1:\\BASE\\AREA\\file.zip"), "file.zip");
  EXPECT_EQ(ListNameOf("1:\\BASE\\ \\FILE.ZIP"), "FILE.ZIP");
  EXPECT_EQ(ListNameOf("1:FILE.ZIP"), "FILE.ZIP");
}

struct SourceCase {
  const char* source;
  bool ok;
};

class SourceCheck : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceCheck, RefusesNamesThatCouldLeaveTheTarget) {
  std::string why;
  EXPECT_EQ(CheckSource(GetParam().source, &why), GetParam().ok) << GetParam().source;
  if (!GetParam().ok) {
    EXPECT_FALSE(why.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceCheck,
                         ::testing::Values(SourceCase{"1:\\BASE\\AREA\\FILE.ZIP", true},
                                           SourceCase{"1:\\BASE\\AREA\\..X.ZIP", true},
                                           SourceCase{"1:\\BASE\\AREA\\", false},
                                           SourceCase{"1:\\BASE\\AREA\\.", false},
                                           SourceCase{"1:\\BASE\\AREA\\..", false},
                                           SourceCase{"1:\\BASE\\AREA\\SUB/X.ZIP", false},
                                           SourceCase{"1:\\BASE\\AREA\\../../X.ZIP", false},
                                           SourceCase{"1:\\BASE\\..\\..\\etc\\passwd", false},
                                           SourceCase{"", false}));

struct MemberCase {
  const char* raw;
  bool ok;
};

class MemberCheck : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MemberCheck, RefusesAbsoluteAndClimbingNames) {
  std::string why;
  EXPECT_EQ(CheckMemberName(GetParam().raw, &why), GetParam().ok) << GetParam().raw;
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberCheck,
                         ::testing::Values(MemberCase{"BASE/AREA/FILE.ZIP", true},
                                           MemberCase{"./BASE/AREA/FILE.ZIP", true},
                                           MemberCase{"BASE/..X/FILE.ZIP", true},
                                           MemberCase{"/BASE/AREA/FILE.ZIP", false},
                                           MemberCase{"\\BASE\\FILE.ZIP", false},
                                           MemberCase{"../BASE/FILE.ZIP", false},
                                           MemberCase{"BASE/../../FILE.ZIP", false},
                                           MemberCase{"BASE\\..\\FILE.ZIP", false},
                                           MemberCase{"BASE/AREA/..", false},
                                           MemberCase{"", false}));

}  // namespace

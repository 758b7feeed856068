// BlankRows: whole rows of the local screen in one colour.
#include <gtest/gtest.h>

#include "dev/console.h"
#include "platform/pc/text_screen.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

// Writes Screen cells directly, calls BlankRows with a first row, a last row and an attribute,
// then reads cells back to see what changed.
class BlankRowsTest : public FakePlatformTest {};

TEST_F(BlankRowsTest, BlanksOnlyTheRowsAskedForAndKeepsTheCursor) {
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) Screen.cell[row][col] = Cell{'#', 0x1E};
  Screen.row = 4;
  Screen.col = 9;
  // Both ends of the range are included: rows 23 and 24 turn blank, while row 22 is the neighbour
  // that must stay '#'.
  BlankRows(23, 24, 0x70);
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(Screen.cell[23][col].ch, ' ');
    EXPECT_EQ(Screen.cell[23][col].attr, 0x70);
    EXPECT_EQ(Screen.cell[24][col].attr, 0x70);
    EXPECT_EQ(Screen.cell[22][col].ch, '#');
    EXPECT_EQ(Screen.cell[22][col].attr, 0x1E);
  }
  EXPECT_EQ(Screen.row, 4);
  EXPECT_EQ(Screen.col, 9);
  EXPECT_GE(display.changes, 1);
}

TEST_F(BlankRowsTest, RowsOutsideTheScreenAreIgnored) {
  // The range is cut to rows 0 to 24, so both corners are recoloured.
  BlankRows(-5, 30, 0x70);
  EXPECT_EQ(Screen.cell[0][0].attr, 0x70);
  EXPECT_EQ(Screen.cell[24][79].attr, 0x70);
  Screen.cell[10][10].ch = 'x';
  BlankRows(12, 11, 0x07);   // an empty range
  EXPECT_EQ(Screen.cell[10][10].ch, 'x');
  EXPECT_EQ(Screen.cell[11][0].attr, 0x70);
}

}  // namespace

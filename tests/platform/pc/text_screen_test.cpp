/*
 * Checks that a screen row reads as 80 characters in column order, and row 25 as an empty string.
 */
#include "platform/pc/text_screen.h"

#include <gtest/gtest.h>

TEST(TextScreen, RowTextIsEightyColumnsOfTheRow) {
  Screen = TextScreen();
  Screen.cell[3][0].ch = 'H';
  Screen.cell[3][79].ch = 'Z';
  std::string row = ScreenRowText(3);
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(row.front(), 'H');
  EXPECT_EQ(row.back(), 'Z');
  EXPECT_EQ(ScreenRowText(25), "");
}

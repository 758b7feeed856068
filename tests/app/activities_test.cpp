// The door's words for what its caller is doing, in the places the
// monitor's wire gives them: a watcher of another build of the same
// protocol version must read the same word for the same byte.
#include "app/activities.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DoorActivities, EveryActivityHasItsWordsInItsPlace) {
  const ActivityWords words = DoorActivityWords();
  EXPECT_EQ(words.words, (std::vector<std::string>{"main menu", "area menu", "listing",
                                                   "restore list", "restore running",
                                                   "download running", "page", "chat", "help"}));
  EXPECT_EQ(words.paging, "page");
}

}  // namespace

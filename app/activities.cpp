/*
 * Fills the table of activity words in the order the wire carries and names the paging entry by
 * value.
 */
#include "app/activities.h"

ActivityWords DoorActivityWords() {
  ActivityWords words;
  words.words = {kMainMenuActivity,    kAreaMenuActivity,       kListingActivity,
                 kRestoreListActivity, kRestoreRunningActivity, kDownloadRunningActivity,
                 kPageActivity,        kChatActivity,           kHelpActivity};
  words.paging = kPageActivity;
  return words;
}

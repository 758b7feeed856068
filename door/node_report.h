// What the sysop's monitor tells of this node beside its screen: the node,
// the caller, the speed, the minutes left and what the caller is doing.
#pragma once

#include <string>

#include "platform/services.h"

// What the caller is doing while the door library has the call: paging the
// sysop, chatting with the sysop.  The application names its own.
inline constexpr char kPageActivity[] = "page";
inline constexpr char kChatActivity[] = "chat";

// Starts the node's monitor once the drop file has named the node.  When
// another door is this node already, the door ends here with status 1,
// before it has opened the line or written any file.
void ListenForWatchers();

// The minutes left as CheckTimeLeft has just computed them.
void ReportMinutesLeft();

// What the caller is doing from now on.
void ReportActivity(const std::string& activity);

// What the caller is doing while this lives; the activity before it after.
class ActivityScope {
 public:
  explicit ActivityScope(const std::string& activity);
  ~ActivityScope();
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

 private:
  std::string saved_;
};

/*
 * Builds the caller's restore list: a dialogue takes up to eight names and writes the accepted
 * ones to FILES.DAT in the work directory. Each answer passes the plain-name check before it is
 * written, and the tape restore applies the same check when it reads the list back.
 */
#include "app/restore_list.h"

#include <cctype>

#include "app/activities.h"
#include "app/door_config.h"
#include "door/door.h"

namespace {

constexpr int kMaxNames = 8;

// The cast matters: isalnum() is undefined for negative values, which bytes above 127 are where
// char is signed.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

bool AllNameChars(const std::string& text) {
  for (char c : text)
    if (!IsNameChar(c)) return false;
  return true;
}

// Asks whether the caller wants more names; true for Y, false for N.  Any
// other answer asks again: the list is still open and nothing is lost.
bool WantsMoreNames() {
  for (;;) {
    PrintLine("Do you want to add any more files to the list ? (y/n)", kRingBell, kSameLine);
    std::string answer(3, ' ');
    InputLine(answer);
    if (!answer.empty() && answer[0] == 'Y') return true;
    if (!answer.empty() && answer[0] == 'N') return false;
  }
}

}  // namespace

// A second dot or none at all refuses the name, so "README", ".TXT" and "A.B.C" fail while
// "DATA_1.ZIP" passes. The longest name is 8 + 1 + 3 = 12 characters.
bool IsPlainFileName(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos || name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = name.substr(0, dot);
  std::string ext = name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && !ext.empty() && ext.size() <= 3 &&
         AllNameChars(base) && AllNameChars(ext);
}

void CreateRestoreList() {
  const ActivityScope listing(kRestoreListActivity);
  DosEnterDir(DoorConfig.WorkDir);
  LogEntry(std::string(kLogIndent) + "RESTORE LIST CREATION selected by caller at : " + TimeText());
  DosTextFile list;
  list.CreateOwn("FILES.DAT");
  ClearScreen();
  NewLines(2);
  PrintLine("Maximum of 8 files may be restored at one time", kRingBell, kNewLine);
  PrintLine("Please enter the FILENAME.EXT", kNoBell, kNewLine);
  PrintLine("To exit or if less than 8 files desired, press [Enter]", kNoBell, kNewLine);
  int entry = 1;
  while (entry <= kMaxNames) {
    for (int i = 0; i < 3; ++i) PrintLine("", kNoBell, kNewLine);
    PrintLine("                     File Name :", kNoBell, kSameLine);
    std::string name(12, ' ');
    InputLine(name);
    if (IsPlainFileName(name)) {
      list.WriteLine(name);
      LogEntry(std::string(kLogIndent) + "<" + name + "> was selected for restore");
      // Only an accepted name uses up one of the eight places; a name entered twice uses two.
      ++entry;
    } else if (!name.empty()) {
      PrintLine("Please enter the FILENAME.EXT", kRingBell, kNewLine);
    } else if (!WantsMoreNames()) {
      ClearScreen();
      list.Close();
      return;
    }
  }
  list.Close();
}

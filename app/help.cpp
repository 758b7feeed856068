/*
 * Keeps the online help as built-in pages and shows them one after another, each on a cleared
 * screen and held until a key is pressed. HelpEntries owns the text, OnlineHelp logs the visit and
 * walks the pages in order, and ShowEntry draws the heading and body of one page. The first page
 * also carries the title and the last one an end mark.
 */
#include "app/help.h"

#include "app/activities.h"
#include "app/door_config.h"
#include "door/door.h"

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order is the order of the pages.
const std::vector<HelpEntry>& HelpEntries() {
  // The letter is shown in brackets directly before the rest of the heading, so "A" and "rea
  // Change" read "[A]rea Change". No blank is added between them, and the leading blanks in the
  // body lines are the page's indent.
  static const std::vector<HelpEntry> entries = {
      {"A", "rea Change",
       {"                     This option allows the user to select from up to 26",
        "                     different file areas. Once a file area is selected,",
        "                     the user can then see what files are available, by",
        "                     selecting the [F]ile listing option also from the main",
        "                     menu."}},
      {"F", "ile Listing",
       {"               This option allows the user to list the available files in",
        "               selected file area.  In order for the user to view",
        "               available files in other file areas, the user must first",
        "               select a NEW file area via the [A]rea Change option on the",
        "               main menu."}},
      {"Y", "ell for Sysop",
       {"               This option is used for paging the sysop.  If/when the",
        "               sysop answers the page, the user and the system operator",
        "               are placed into chat mode, which allows them to converse",
        "               back and forth using the keyboard."}},
      {"?", "Display Help",
       {"               This option, when selected, will display the internal",
        "               help file which you are viewing now."}},
      {"D", "ownload File(s)",
       {"               This option gives the user the ability to download the",
        "               file(s) that have been selected and restored.  You MUST",
        "               go thru the restore process before the program will allow",
        "               download!"}},
      {"!", "Return to BBS",
       {"               This is the users' way of returning to the Bulletin board",
        "               system of which they first called, thus returning control",
        "               back to the bbs software.  If running this program in",
        "               local mode, then by using this menu choice, it would",
        "               return the user back to the DOS prompt."}},
      {"C", "reate Restore List",
       {"                This option is the guts of the program.  It allows the",
        "                user to create a list of desired files to restore from",
        "                the bbs system's tape drive.  The user is prompted to",
        "                enter from one to eight filenames (file extensions",
        "                ARE REQUIRED).  This creates a FILES.DAT file which",
        "                is used when restoring. IN FUTURE VERSIONS, THIS OPTION",
        "                WILL CHECK ALL DEFINED FILE AREAS."}},
      {"R", "estore a File(s)",
       {"                This option simply prompts the user if they really wish",
        "                to restore file(s).  If the user answers YES, then the",
        "                program checks for the existance of the necessary control",
        "                files and then loads the tape drive software and restores",
        "                the necessary file(s).  If the user answers NO, then",
        "                the user is simply returned to the main menu of the",
        "                program."}},
  };
  return entries;
}

namespace {

// The heading is printed in four pieces, each after its own colour; kSameLine keeps them on one
// line until the last piece ends it. Each colour sequence begins with 0, which clears the
// attributes set before it.
void ShowEntry(const HelpEntry& entry) {
  AnsiPrint("\x1b[0;1;37m");
  PrintLine("[", kNoBell, kSameLine);
  AnsiPrint("\x1b[0;1;31m");
  PrintLine(entry.letter, kNoBell, kSameLine);
  AnsiPrint("\x1b[0;1;37m");
  PrintLine("]", kNoBell, kSameLine);
  AnsiPrint("\x1b[0;1;33m");
  PrintLine(entry.heading_rest, kNoBell, kNewLine);
  // Set once for the whole body, as a colour holds until the next sequence.
  AnsiPrint("\x1b[0;1;34m");
  for (const std::string& line : entry.body) PrintLine(line, kNoBell, kNewLine);
}

}  // namespace

void OnlineHelp() {
  // Needs a name: an unnamed object would end with this statement instead of lasting until the
  // last page is left.
  const ActivityScope reading(kHelpActivity);
  DosEnterDir(DoorConfig.WorkDir);
  LogEntry(std::string(kLogIndent) + "Caller read ON-LINE help file");
  const std::vector<HelpEntry>& entries = HelpEntries();
  // Walked by index because the first and last pages are treated differently.
  for (size_t i = 0; i < entries.size(); ++i) {
    ClearScreen();
    // The title takes the first page only; the others get the same five empty lines above their
    // heading. ShowEntry sets its own colours, so the title's green does not carry over.
    if (i == 0) {
      AnsiPrint("\x1b[0;1;32m");
      NewLines(5);
      PrintLine("                              Lumo - Disk Online help", kNoBell, kNewLine);
      PrintLine("                              ----   ---- ------ ----", kNoBell, kNewLine);
      NewLines(2);
    } else {
      NewLines(5);
    }
    ShowEntry(entries[i]);
    // With eight entries this holds at i = 7. The mark has to be printed before the key wait
    // below, or the caller would see it only after leaving the page.
    if (i + 1 == entries.size()) {
      AnsiPrint("\x1b[0;1;37m");
      PrintLine("-EOF-", kNoBell, kNewLine);
    }
    // Waits on the last page too. Without it the next ClearScreen would wipe a page before it
    // could be read.
    PressAnyKey();
  }
}

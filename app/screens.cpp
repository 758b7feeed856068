#include "app/screens.h"

#include <map>
#include <vector>

#include "app/door_config.h"
#include "door/door.h"

namespace {

// The program's name as two logo words drawn with the single-line
// box-drawing characters of code page 437. Each word is sketched on one grid
// whose first column is the word's leftmost indent, so that every row keeps
// its place whatever indent a form gives it: a row indented further than the
// grid's edge starts where the grid says, the cells it skips being blank. The
// ANSI form indents the red row wider than the others; its extra blanks are
// the band behind the word, and the plain form, without colour, indents that
// row like the rest.
struct LogoRow {
  const char* colour;
  int ansiIndent;
  int plainIndent;
  const char* sketch;
};

constexpr int kTopEdge = 14;
const LogoRow kLogoTop[3] = {
    {"\x1b[0;1;36m", 16, 14, "  v     v  v  r7r7  r--7"},
    {"\x1b[0;36;41m", 14, 14, "  v     v  v  vLJv  v  v  "},
    {"\x1b[1;34;40m", 16, 14, "  L--   L--J  ^  ^  L--J"},
};
constexpr int kBottomEdge = 16;
const LogoRow kLogoBottom[4] = {
    {"\x1b[37m", 17, 17, " ---T-7  T  r--  T  T"},
    {"\x1b[36m", 20, 20, "    v v  v  L-7  <--J"},
    {"\x1b[0;36;41m", 16, 20, "    v v  v    v  <--7    "},
    {"\x1b[1;34;40m", 20, 20, "    ^-J  ^  --J  ^  ^"},
};
const char kTaglineTop[] = "Tape Restore Door";
const char kTaglineMiddle[] = "for Linux BBSes";
const char kTaglineBottom[] = "Your files, back from tape";

// Moves the cursor without writing, so the cells it passes do not take on the current background
// as printed spaces would. Forward(16) gives ESC [16C.
std::string Forward(int columns) { return "\x1b[" + std::to_string(columns) + "C"; }

void Line(const std::string& text) { PrintLine(text, kNoBell, kNewLine); }

// The part of a row's sketch from the given indent on, in code page 437.
std::string LogoFrom(const LogoRow& row, int edge, int indent) {
  return BoxArt(std::string(row.sketch).substr(static_cast<size_t>(indent - edge)));
}

std::string AnsiLogoRow(const LogoRow& row, int edge) {
  return row.colour + Forward(row.ansiIndent) + LogoFrom(row, edge, row.ansiIndent);
}

// Without colour the band's blanks show nothing, so none trail the row.
std::string PlainLogoRow(const LogoRow& row, int edge) {
  std::string art = LogoFrom(row, edge, row.plainIndent);
  art.erase(art.find_last_not_of(' ') + 1);
  return std::string(static_cast<size_t>(row.plainIndent), ' ') + art;
}

void AnsiTitle() {
  Line("\x1b[40m");
  Line("\x1b[39m\x1b[40m");
  Line("\x1b[39m\x1b[40m");
  Line(AnsiLogoRow(kLogoTop[0], kTopEdge));
  Line(AnsiLogoRow(kLogoTop[1], kTopEdge));
  Line(AnsiLogoRow(kLogoTop[2], kTopEdge) + "\x1b[30m tm");
  for (const LogoRow& row : kLogoBottom) Line(AnsiLogoRow(row, kBottomEdge));
  Line("\x1b[0m" + Forward(22) + kTaglineTop);
  Line("\x1b[1;33m" + Forward(33) + kTaglineMiddle);
  Line("\x1b[1;33m" + Forward(29) + kTaglineBottom);
  NewLines(8);
}

void PlainTitle() {
  NewLines(7);
  for (const LogoRow& row : kLogoTop) Line(PlainLogoRow(row, kTopEdge));
  NewLines(1);
  for (const LogoRow& row : kLogoBottom) Line(PlainLogoRow(row, kBottomEdge));
  NewLines(2);
  Line(std::string(21, ' ') + kTaglineTop);
  Line(std::string(23, ' ') + kTaglineMiddle);
  NewLines(4);
}

// Block letters five rows high: '#' is a full block (219), and each letter
// casts a medium-shade (177) shadow one column to its right.
const std::map<char, std::vector<std::string>>& BlockFont() {
  // Built on the first call and kept, so the returned reference stays valid. Each letter needs
  // five strings of five characters: BlockRow indexes the rows unchecked, and a different width
  // would shift the letters after it.
  static const std::map<char, std::vector<std::string>> font = {
      {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  "}},
      {'H', {"#   #", "#   #", "#####", "#   #", "#   #"}},
      {'A', {" ### ", "#   #", "#####", "#   #", "#   #"}},
      {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #"}},
      {'K', {"#  # ", "# #  ", "##   ", "# #  ", "#  # "}},
      {'S', {" ####", "#    ", " ### ", "    #", "#### "}},
      {'B', {"#### ", "#   #", "#### ", "#   #", "#### "}},
      {'Y', {"#   #", " # # ", "  #  ", "  #  ", "  #  "}},
      {'E', {"#####", "#    ", "#### ", "#    ", "#####"}},
  };
  return font;
}

// Gives seven characters: five cells, the shadow column and a gap. Row 0 has a blank in place of
// the shade, so the shadow begins one row below the letter's top. A letter not in BlockFont makes
// at() throw, so a new banner word needs its letters added there first.
std::string BlockRow(char letter, int row) {
  std::string out;
  for (char c : BlockFont().at(letter)[static_cast<size_t>(row)]) out += c == '#' ? '\xDB' : ' ';
  out += row == 0 ? ' ' : '\xB1';
  out += ' ';
  return out;
}

void SignOffBanner() {
  const std::string word = "THANKS";
  // Indexed by the position in word, so it needs at least as many entries as the word has letters:
  // six for THANKS.
  const char* const colours[] = {"\x1b[33m", "\x1b[36m", "\x1b[35m", "\x1b[32m", "\x1b[31m", "\x1b[33m"};
  for (int row = 0; row < 5; ++row) {
    // The first row turns bold on. The colour codes that follow change only the foreground, so
    // bold holds through both words and the text until the reset in the last line.
    std::string line = row == 0 ? "\x1b[10C\x1b[0;1;33m" : "\x1b[10C";
    for (size_t i = 0; i < word.size(); ++i) line += colours[i] + BlockRow(word[i], row);
    Line(line);
  }
  NewLines(1);
  for (int row = 0; row < 5; ++row) {
    std::string line = "\x1b[11C\x1b[37m";
    for (char c : std::string("BYE")) line += BlockRow(c, row);
    Line(line);
  }
  NewLines(1);
  Line("\x1b[32m" + Forward(23) + "Thank you for calling, and come back");
  Line("\x1b[32m" + Forward(40) + "soon!");
  Line("\x1b[32m" + Forward(24) + "Your restore list has been cleared.");
  NewLines(1);
  Line("\x1b[36m" + Forward(31) + "Lumodisk tape door");
  Line("\x1b[36m" + Forward(32) + "Returning you to");
  Line("\x1b[36m" + Forward(34) + "the BBS now");
  Line("\x1b[36m" + Forward(37) + "...\x1b[0m");
}

// The names are relative, so the work directory is entered first. A caller who never made a list
// or started a restore leaves some of them absent, hence the test before each delete.
void RemoveWorkFiles() {
  DosEnterDir(DoorConfig.WorkDir);
  for (const char* name : {"FILES.DAT", "TEMP.DAT", "RESTORE.BAT", "RESTORE.RPF"})
    if (FileMissing(name) == 0) DosDelete(name);
}

}  // namespace

// Characters without an entry, such as spaces, pass through unchanged. Colour codes must be joined
// on after the conversion: the 7 in ESC [37m would otherwise become a corner.
std::string BoxArt(const std::string& sketch) {
  static const std::map<char, char> glyph = {
      {'v', '\xB3'}, {'>', '\xB4'}, {'7', '\xBF'}, {'L', '\xC0'}, {'^', '\xC1'},
      {'T', '\xC2'}, {'<', '\xC3'}, {'-', '\xC4'}, {'J', '\xD9'}, {'r', '\xDA'},
  };
  std::string out;
  for (char c : sketch) {
    auto it = glyph.find(c);
    out += it == glyph.end() ? c : it->second;
  }
  return out;
}

void TitleScreen() {
  ClearScreen();
  if (DoorState.AnsiMode == 1)
    AnsiTitle();
  else
    PlainTitle();
}

void SignOffScreen() {
  ClearScreen();
  // Sent in its ANSI form whatever the caller's terminal: a plain caller
  // receives the escape sequences as they are.
  SignOffBanner();
  Delay(1);
  // The clean-up has to come before LeaveDoor, which does not return.
  RemoveWorkFiles();
  LeaveDoor();
}

#include "platform/shell/batch_parser.h"

#include <cctype>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// true when text starts with the word (any case) and the word ends there:
// at the end, at a blank, or at one of the characters DOS lets follow a
// built-in's name directly ("CD\TAPE", "CD..", "ECHO.").
bool StartsWithWord(const std::string& text, const char* word, const char* followers) {
  size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= text.size() || Upper(text[i]) != word[i]) return false;
  }
  if (i == text.size() || IsBlank(text[i])) return true;
  for (const char* f = followers; *f != '\0'; ++f) {
    if (text[i] == *f) return true;
  }
  return false;
}

bool EqualsIgnoringCase(const std::string& text, const char* word) {
  size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= text.size() || Upper(text[i]) != word[i]) return false;
  }
  return i == text.size();
}

BatchLine Line(BatchLineKind kind, std::string text = std::string()) {
  BatchLine line;
  line.kind = kind;
  line.text = std::move(text);
  return line;
}

BatchLine ChangeDirLine(const std::string& rest) {
  // DOS paths hold no blanks; a quoted one loses its quotes, and anything
  // after the first word is ignored as CD ignores it.
  std::vector<std::string> words = SplitDosArguments(rest);
  return Line(BatchLineKind::kChangeDir, words.empty() ? std::string() : words.front());
}

BatchLine EchoLine(const std::string& after_word) {
  if (!after_word.empty() && after_word[0] == '.') {
    return Line(BatchLineKind::kEcho, after_word.substr(1));
  }
  const std::string text = Trim(after_word);
  if (text.empty() || EqualsIgnoringCase(text, "OFF") || EqualsIgnoringCase(text, "ON")) {
    return Line(BatchLineKind::kNothing);
  }
  // The blank after ECHO separates; the rest is printed as written.
  return Line(BatchLineKind::kEcho, after_word.substr(1));
}

}  // namespace

std::vector<std::string> SplitBatchLines(const std::string& contents) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;   // characters seen since the last line end
  for (char c : contents) {
    if (c == '\x1a') break;
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current);
      current.clear();
      pending = false;
      continue;
    }
    current += c;
    pending = true;
  }
  if (pending) {
    if (!current.empty() && current.back() == '\r') current.pop_back();
    lines.push_back(current);
  }
  return lines;
}

BatchLine ClassifyBatchLine(const std::string& raw) {
  std::string line = Trim(raw);
  while (!line.empty() && line[0] == '@') line = Trim(line.substr(1));
  if (line.empty() || line[0] == ':') return Line(BatchLineKind::kNothing);

  if (line.size() == 2 && line[1] == ':' && std::isalpha(static_cast<unsigned char>(line[0]))) {
    BatchLine drive = Line(BatchLineKind::kDrive);
    drive.drive = Upper(line[0]) - 'A';
    return drive;
  }
  if (StartsWithWord(line, "REM", "")) return Line(BatchLineKind::kNothing);
  if (StartsWithWord(line, "CHDIR", "\\/.")) return ChangeDirLine(line.substr(5));
  if (StartsWithWord(line, "CD", "\\/.")) return ChangeDirLine(line.substr(2));
  if (StartsWithWord(line, "ECHO", ".")) {
    // The text of ECHO keeps its own trailing blanks as DOS prints them.
    const std::string untrimmed = raw.substr(raw.find_first_not_of(" \t@"));
    return EchoLine(untrimmed.substr(4));
  }
  if (StartsWithWord(line, "CALL", "")) {
    const std::string command = Trim(line.substr(4));
    return Line(command.empty() ? BatchLineKind::kNothing : BatchLineKind::kCall, command);
  }
  return Line(BatchLineKind::kCommand, line);
}

std::vector<std::string> SplitDosArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;    // a word has begun (a quote begins one, too)
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (IsBlank(c) && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

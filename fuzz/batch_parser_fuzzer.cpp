// The batch interpreter's reading of a batch file: lines, what each asks
// for, and DOS-style words.  Beyond not crashing: no line holds its line end
// or anything past a Ctrl-Z, and splitting into words only drops blanks and
// quotes, never adds, loses or reorders another character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_platform.h"
#include "platform/shell/batch_parser.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The characters that words are made of: everything but blanks and quotes.
std::string Substance(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (!IsBlank(c) && c != '"') kept += c;
  return kept;
}

void CheckWords(const std::string& text) {
  const std::vector<std::string> words = SplitDosArguments(text);
  std::string joined;
  for (const std::string& w : words) {
    FUZZ_CHECK(w.find('"') == std::string::npos);
    joined += Substance(w);
  }
  FUZZ_CHECK(joined == Substance(text));
  FUZZ_CHECK(words.size() <= text.size());
}

void CheckLine(const std::string& line) {
  FUZZ_CHECK(line.find('\n') == std::string::npos);
  FUZZ_CHECK(line.find('\x1a') == std::string::npos);
  const BatchLine what = ClassifyBatchLine(line);
  switch (what.kind) {
    case BatchLineKind::kDrive:
      FUZZ_CHECK(what.drive >= 0 && what.drive < 26);
      break;
    case BatchLineKind::kCall:
    case BatchLineKind::kCommand:
      // A command is the line itself, less its "@" and outer blanks.
      FUZZ_CHECK(!what.text.empty() && line.find(what.text) != std::string::npos);
      CheckWords(what.text);
      break;
    case BatchLineKind::kChangeDir:
      FUZZ_CHECK(what.text.find('"') == std::string::npos);
      break;
    case BatchLineKind::kEcho:
    case BatchLineKind::kNothing:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string contents(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitBatchLines(contents);
  size_t kept = 0;
  for (const std::string& line : lines) {
    CheckLine(line);
    kept += line.size();
  }
  FUZZ_CHECK(kept <= contents.size());
  CheckWords(contents);
  return 0;
}

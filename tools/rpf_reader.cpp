#include "tools/rpf_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line as DOS splits a command tail: blanks separate, a pair of
// quotes groups (the quotes themselves are dropped).
bool Tokenize(const std::string& line, std::vector<Token>* tokens) {
  Token current;
  bool in_token = false;
  bool in_quote = false;
  for (char c : line) {
    if (c == '"') {
      in_quote = !in_quote;
      in_token = true;
      current.quoted = true;
    } else if (!in_quote && (c == ' ' || c == '\t')) {
      if (in_token) tokens->push_back(current);
      current = Token{};
      in_token = false;
    } else {
      current.text += c;
      in_token = true;
    }
  }
  if (in_quote) return false;
  if (in_token) tokens->push_back(current);
  return true;
}

bool IsOption(const Token& t, char letter) {
  return !t.quoted && t.text.size() == 2 && t.text[0] == '/' &&
         (t.text[1] == letter || t.text[1] == letter - 'a' + 'A');
}

// Takes the /t and /s of one line into *params (*have_target says whether a
// /t came before).  What is wrong with the line, or "" when nothing is.
std::string TakeLine(const std::string& line, RestoreParams* params, bool* have_target) {
  // A NUL would cut a path short on its way to the file system.
  if (line.find('\0') != std::string::npos) return "holds a NUL byte";
  std::vector<Token> tokens;
  if (!Tokenize(line, &tokens)) return "a quote is not closed";
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool target = IsOption(tokens[i], 't');
    bool source = IsOption(tokens[i], 's');
    if (!target && !source) continue;
    if (i + 1 >= tokens.size() || (tokens[i + 1].text.empty() && target))
      return target ? "/t without a directory" : "/s without a file";
    const std::string& value = tokens[++i].text;
    if (source) {
      params->sources.push_back(value);
    } else if (*have_target && value != params->target) {
      return "a second /t";
    } else {
      params->target = value;
      *have_target = true;
    }
  }
  return "";
}

}  // namespace

bool ParseRpf(const std::string& text, RestoreParams* params, std::string* error) {
  *params = RestoreParams{};
  bool have_target = false;
  size_t start = 0;
  for (int line_no = 1; start < text.size(); ++line_no) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string problem = TakeLine(line, params, &have_target);
    if (!problem.empty()) {
      *error = "line " + std::to_string(line_no) + ": " + problem;
      return false;
    }
  }
  if (!have_target) {
    *error = "no target directory (/t)";
    return false;
  }
  return true;
}

bool ReadRpfFile(const std::string& host_path, RestoreParams* params, std::string* error) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      *error = std::strerror(errno);
      close(fd);
      return false;
    }
  }
  close(fd);
  return ParseRpf(text, params, error);
}

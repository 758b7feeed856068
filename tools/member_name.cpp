/*
 * Turns source paths and archive names into one form that can be matched, and refuses those that
 * climb or name no file. Folding and the climb checks share one splitter that cuts at both kinds
 * of slash, so they agree on what a component is. Folding keeps "..", so CheckSource and
 * CheckMemberName have to turn it away.
 */
#include "tools/member_name.h"

#include <vector>

namespace {

// Empty parts are kept: "\A\" gives "", "A" and "", and the caller decides what they mean.
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only digits before the colon count: "1:\A" gives "\A", while "C:\A" comes back whole.
std::string_view WithoutVolume(std::string_view source) {
  size_t i = 0;
  while (i < source.size() && source[i] >= '0' && source[i] <= '9') ++i;
  if (i > 0 && i < source.size() && source[i] == ':') return source.substr(i + 1);
  return source;
}

bool ClimbsUp(std::string_view name) {
  for (const std::string& part : Components(name))
    if (part == "..") return true;
  return false;
}

}  // namespace

std::string FoldMemberName(std::string_view name) {
  std::string folded;
  for (const std::string& part : Components(name)) {
    if (part.empty() || part == ".") continue;
    if (!folded.empty()) folded += '/';
    folded += part;
  }
  return folded;
}

std::string SourceToMemberName(std::string_view source) {
  return FoldMemberName(WithoutVolume(source));
}

std::string ListNameOf(std::string_view source) {
  std::string_view rest = WithoutVolume(source);
  // Only a backslash splits here, so a "/" stays in the name for CheckSource to refuse.
  size_t slash = rest.rfind('\\');
  return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

bool CheckSource(std::string_view source, std::string* why) {
  std::string name = ListNameOf(source);
  if (name.empty() || name == "." || name == "..") {
    *why = "not a file name";
    return false;
  }
  if (name.find('/') != std::string::npos) {
    *why = "a file name with a path in it";
    return false;
  }
  if (ClimbsUp(WithoutVolume(source))) {
    *why = "a path with \"..\" in it";
    return false;
  }
  return true;
}

bool CheckMemberName(std::string_view raw, std::string* why) {
  if (raw.empty()) {
    *why = "an empty name";
    return false;
  }
  // This has to see the name before folding, which would turn "/A/B" into "A/B".
  if (raw[0] == '/' || raw[0] == '\\') {
    *why = "an absolute name";
    return false;
  }
  if (ClimbsUp(raw)) {
    *why = "a name with \"..\" in it";
    return false;
  }
  return true;
}

bool SameMember(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

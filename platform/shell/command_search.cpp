/*
 * Turns a command name into the path of a host file. The name is widened into candidates, the
 * directory is scanned for entries equal to each one when case is ignored, and the first entry
 * that passes the file check wins. Candidate order therefore outranks spelling: an entry for an
 * earlier candidate beats an exact-case entry for a later one. The directory is read anew for each
 * candidate and nothing is kept between calls.
 */
#include "platform/shell/command_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The extension of a name, upper case, without its dot; "" when none.
std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A dot in first place starts no extension, so ".bat" gives "" and does not count as a batch
  // file.
  if (dot == std::string::npos || dot == 0) return std::string();
  return UpperCase(name.substr(dot + 1));
}

// The names to look for, in the order DOS tries them.
std::vector<std::string> Candidates(const std::string& name) {
  const std::string ext = Extension(name);
  if (ext.empty()) return {name, name + ".COM", name + ".EXE", name + ".BAT"};
  // The cut of 4 takes the dot and three letters: "EZTAPE.EXE" also gives "EZTAPE".
  if (ext == "COM" || ext == "EXE") return {name, name.substr(0, name.size() - 4)};
  return {name};
}

std::string JoinPath(const std::string& dir, const std::string& entry) {
  if (dir.empty() || dir.back() == '/') return dir + entry;
  return dir + "/" + entry;
}

bool Usable(const std::string& host_path) {
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(host_path.c_str(), IsBatchFileName(host_path) ? R_OK : X_OK) == 0;
}

// The entries of dir whose names equal wanted ignoring case: the one spelled
// as written first, then the others in byte order.
std::vector<std::string> MatchingEntries(const std::string& dir, const std::string& wanted) {
  std::vector<std::string> found;
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.empty() ? "." : dir.c_str()), closedir);
  // A directory that cannot be opened counts as one without matches, so FindCommand goes on to the
  // next.
  if (!handle) return found;
  const std::string key = UpperCase(wanted);
  while (const dirent* entry = readdir(handle.get())) {
    const std::string entry_name = entry->d_name;
    if (UpperCase(entry_name) == key) found.push_back(entry_name);
  }
  std::sort(found.begin(), found.end(), [&wanted](const std::string& a, const std::string& b) {
    if ((a == wanted) != (b == wanted)) return a == wanted;
    return a < b;
  });
  return found;
}

}  // namespace

std::string FindCommandIn(const std::string& dir, const std::string& name) {
  // A slash would let the name reach outside dir.
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  for (const std::string& candidate : Candidates(name)) {
    // Cutting the extension can leave a directory name: "..EXE" becomes ".".
    if (candidate.empty() || candidate == "." || candidate == "..") continue;
    for (const std::string& entry : MatchingEntries(dir, candidate)) {
      std::string host_path = JoinPath(dir, entry);
      if (Usable(host_path)) return host_path;
    }
  }
  return std::string();
}

std::string FindCommand(const std::vector<std::string>& dirs, const std::string& name) {
  for (const std::string& dir : dirs) {
    std::string found = FindCommandIn(dir, name);
    if (!found.empty()) return found;
  }
  return std::string();
}

bool IsBatchFileName(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return Extension(slash == std::string::npos ? host_path : host_path.substr(slash + 1)) == "BAT";
}

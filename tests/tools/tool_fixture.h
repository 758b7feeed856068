// Helpers of the stand-ins' tests: a scratch directory per test, small
// files, and tar archives made with the real tar.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/child_output.h"

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumo-tools-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    RunChild({"rm", "-rf", "--", dir_}, -1, nullptr, nullptr);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The same place as a sysop writes it in a DOS path: drive C: (the host
  // root), backslashes, upper case.
  std::string DosPath(const std::string& name) const {
    std::string dos = "C:";
    for (char c : Path(name)) dos += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    return dos;
  }

  void MakeDir(const std::string& name) {
    ASSERT_EQ(RunChild({"mkdir", "-p", "--", Path(name)}, -1, nullptr, nullptr).status, 0);
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos) MakeDir(name.substr(0, slash));
    std::ofstream f(Path(name), std::ios::binary);
    f << bytes;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  // The names in a directory, sorted, without "." and "..".
  static std::vector<std::string> Entries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs tar with the arguments in the scratch directory's "src"; the
  // archive lands at Path(archive).
  void Tar(const std::string& archive, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"tar", "-C", Path("src"), "-cf", Path(archive)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    ASSERT_EQ(RunChild(argv, -1, nullptr, &err).status, 0) << err;
  }

  // Reads everything a FILE* got (a tmpfile).
  static std::string Contents(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
  }

  std::string dir_;
};

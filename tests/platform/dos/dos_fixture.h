// A scratch tree in a temp directory mapped as drive D:, and an error exit
// that throws, so a test sees the error a failing operation gives.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/dos_files.h"
#include "tests/every_record.h"
#include "tests/fakes/dos_error_print.h"

struct DosFailed {
  DosError error;
};

inline void ThrowDosFailed(DosError error) { throw DosFailed{error}; }

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEveryRecord();
    saved_cwd_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-h1-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // As the kernel names it, so it compares with what getcwd() reports.
    root = std::filesystem::canonical(pattern).string();
    InstallErrorExit(ThrowDosFailed);
    drives['C' - 'A'] = std::string(1, '/');
    drives['D' - 'A'] = root;
    DosInitDrives(drives);
    ASSERT_TRUE(DosSelectDrive(3));
  }

  void TearDown() override {
    DosCloseAllFiles();
    std::filesystem::current_path(saved_cwd_);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    InstallErrorExit(nullptr);
  }

  // Runs f; the error when it took the error exit, else DosError::kNone.
  template <typename F>
  static DosError ErrorOf(F&& f) {
    try {
      f();
    } catch (const DosFailed& e) {
      return e.error;
    }
    return DosError::kNone;
  }

  std::string Host(const std::string& relative) const { return root + "/" + relative; }

  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(Host(relative));
  }

  void MakeFile(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Host(relative), std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string Contents(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static std::string Cwd() { return std::filesystem::current_path().string(); }

  std::string root;
  DriveRoots drives;

 private:
  std::filesystem::path saved_cwd_;
};

#pragma once
// A DOS layer whose current directory is a fresh temporary one, seen through the fault seam.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/testing/fault_host_fs.h"
#include "tests/support/temp_dir.h"

// The program the sandbox's DOS runs: a full 8.3 name, as long as a program name gets.
inline constexpr std::string_view kSandboxProgram = "PROGRAM1.EXE";

struct DosSandbox {
  DosSandbox() {
    dos.set_host_fs(fs);
    dos.set_current_directory(dir.str(), kSandboxProgram);
  }

  struct stat host_stat(std::string_view name) const {
    struct stat st {};
    EXPECT_EQ(::lstat(dir.file(name).c_str(), &st), 0) << name;
    return st;
  }
  unsigned mode_of(std::string_view name) const { return host_stat(name).st_mode & 07777u; }
  void chmod(std::string_view name, unsigned mode) const {
    EXPECT_EQ(::chmod(dir.file(name).c_str(), mode), 0) << name;
  }

  TempDir dir;
  FaultHostFs fs;
  Dos dos;
};

#pragma once
// `cmake --install` of this build, as a user runs it. The build has one install manifest,
// which every install rewrites: installs are taken one at a time, each with its own.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

struct InstallRun {
  ChildExit exit;
  std::string manifest;  // the install_manifest.txt this install wrote; empty when it failed
};

// Installs into `prefix`, with `env` ("NAME=value", "NAME" to unset) over the test's own.
InstallRun install_build(const std::filesystem::path& prefix,
                         const std::vector<std::string>& env = {});

// A file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// A file's or folder's permission bits.
unsigned mode_of(const std::filesystem::path& path);

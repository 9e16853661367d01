#pragma once
// A program run as a child process in a directory of the test's, with stdin from
// /dev/null and its output kept.

#include <filesystem>
#include <string>
#include <vector>

struct ChildExit {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
};

// `env`: "NAME=value" to set, "NAME" to unset, before the program starts.
ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, const std::vector<std::string>& env = {});

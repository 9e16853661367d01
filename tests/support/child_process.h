#pragma once
// A program run as a child process in a directory of the test's, with stdin from
// /dev/null and its output kept.

#include <sys/types.h>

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

// A program started in `dir` on a pty of its own, 80x25 and TERM=xterm-256color (then
// `env` as above); the caller reads and writes `master`, waits for `pid` and closes master.
struct PtyChild {
  pid_t pid = -1;  // -1: nothing started
  int master = -1;
};
PtyChild start_on_pty(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::vector<std::string>& env = {});

#pragma once
// Runs a program to its end with stdin from /dev/null and collects what it printed.

#include <string>
#include <vector>

inline const std::string kSaver = QUIVEOPT_BINARY_DIR "/quivelon/quivelon";

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

// `args[0]` is the program; `env` entries ("NAME=value") are added to the environment.
ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env = {});

#pragma once
// Runs a program with stdin from /dev/null and collects what it printed.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

inline const std::string kSaver = QUIVEOPT_BINARY_DIR "/quivelon/quivelon";

struct ProcessResult {
  int status = -1;  // the exit status; -1 when it did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

// A running child; killed with SIGKILL if it is still running when this goes.
class ChildProcess {
 public:
  // `args[0]` is the program; `env` entries ("NAME=value") are added to the environment.
  ChildProcess(const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void signal(int signo) const;
  // Whether it is still running.
  bool running();
  // Waits at most `limit` for the end; nothing when it is still running then.
  std::optional<ProcessResult> wait(std::chrono::milliseconds limit);

 private:
  bool reap(int options);

  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  FILE* err_ = nullptr;
  std::optional<ProcessResult> result_;
};

// Starts the program and waits for its end.
ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env = {});

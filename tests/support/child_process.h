#pragma once
// Programs run as child processes of a test: in a directory of the test's, with stdin from
// /dev/null and their output kept, or on a pty of their own.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ChildExit {
  int status = -1;  // the exit status; -1 when it did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out, err;
};

// A running child; killed with SIGKILL if it is still running when this goes. `env`:
// "NAME=value" to set, "NAME" to unset, before the program starts.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const std::vector<std::string>& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int signo) const;
  // Whether it is still running.
  bool running();
  // Waits at most `limit` for the end; nothing when it is still running then.
  std::optional<ChildExit> wait(std::chrono::milliseconds limit);
  // Waits for the end.
  ChildExit wait();

 private:
  bool reap(int options);

  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::optional<ChildExit> result_;
};

// Starts the program and waits for its end.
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

#pragma once
// The real program in a child process: started in a folder with its output going nowhere,
// optionally as an unprivileged user, and waited for.

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

inline constexpr char kProgram[] = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";

// Starts the program with `args` in `folder`, its data folder whether or not it holds an
// options file yet; `unprivileged`: as nobody when we are root.
inline pid_t start_program(const std::string& folder, const std::vector<std::string>& args,
                           bool unprivileged = false) {
  ChildOptions options;
  options.unprivileged = unprivileged;
  std::vector<std::string> all{"-C", "."};
  all.insert(all.end(), args.begin(), args.end());
  return spawn_detached(kProgram, all, folder, options);
}

// The raw wait status.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

inline bool killed_by_sigkill(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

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

// Starts the program with `args` in `folder`; `unprivileged`: as nobody when we are root.
inline pid_t start_program(const std::string& folder, const std::vector<std::string>& args,
                           bool unprivileged = false) {
  ChildOptions options;
  options.unprivileged = unprivileged;
  return spawn_detached(kProgram, args, folder, options);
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

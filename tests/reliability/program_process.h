#pragma once
// The real program in a child process: started in a folder with its output going nowhere,
// optionally as an unprivileged user, and waited for.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

inline constexpr char kProgram[] = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
inline constexpr char kSetpriv[] = "/usr/bin/setpriv";
inline constexpr unsigned kNobody = 65534;

// Whether the program runs as someone the file system's permissions hold back: as root,
// only under setpriv as user and group 65534.
inline bool runs_unprivileged() {
  return ::geteuid() != 0 || ::access(kSetpriv, X_OK) == 0;
}

// Starts the program with `args` in `folder`; `unprivileged`: as nobody when we are root.
inline pid_t start_program(const std::string& folder, const std::vector<std::string>& args,
                           bool unprivileged = false) {
  std::vector<std::string> all;
  if (unprivileged && ::geteuid() == 0) {
    all = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  all.push_back(kProgram);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (::chdir(folder.c_str()) != 0 || null < 0) ::_exit(127);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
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

#pragma once
// The one way tests and benchmarks start programs: posix_spawn (never fork: a test's other
// threads may hold locks a forked child would need), each child in a process group of its
// own, from an environment given explicitly. A child runs in a directory of the test's with
// stdin from /dev/null and its output kept, or on a pty of its own as a session leader
// whose controlling terminal that pty is.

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

// How a child is started, beyond its program, arguments and directory.
struct ChildOptions {
  // "NAME=value" to set, "NAME" to unset, over this process's environment (or over none).
  std::vector<std::string> env;
  bool empty_environment = false;  // start from no variables at all, not from this process's
  bool unprivileged = false;       // as root: under setpriv as user and group 65534
};

// The user and group an unprivileged child runs as, when the tests run as root.
inline constexpr unsigned kNobody = 65534;
// Whether an unprivileged child is one the file system's permissions hold back: not root,
// or root with setpriv at hand.
bool can_run_unprivileged();

// A running child; when this goes while the child still runs, its whole group gets SIGTERM
// and, if that does not end it within 2 s, SIGKILL. A program named without a '/' is looked
// for in PATH.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& dir, const ChildOptions& options);
  // `env` as in ChildOptions.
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

// Starts the program with stdin, stdout and stderr on /dev/null, in a group of its own;
// its pid, or -1. For tests that handle many children by pid: the caller waits for it.
pid_t spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const ChildOptions& options);

// Starts the program and waits for its end.
ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, const std::vector<std::string>& env = {});

// A pseudo-terminal: the test holds the master side and, until it closes it, the slave.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slave_name;
};
// Opens a pty of `cols` x `rows` (and a pixel size, as a terminal that reports one);
// throws std::runtime_error when none is left.
Pty open_pty(int cols, int rows, int xpixel = 0, int ypixel = 0);

// Starts the program on `pty` as a session leader whose controlling terminal it is, with
// stdin, stdout and stderr on it (stderr to `stderr_fd` instead where that is >= 0); the
// pid, or -1 when it could not start. The caller waits for it.
pid_t spawn_on_pty(const Pty& pty, const std::filesystem::path& program,
                   const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const ChildOptions& options, int stderr_fd = -1);

// A program started in `dir` on a pty of its own, 80x25 and TERM=xterm-256color (then
// `env` as above); the caller reads and writes `master`, waits for `pid` and closes master.
struct PtyChild {
  pid_t pid = -1;  // -1: nothing started
  int master = -1;
};
PtyChild start_on_pty(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::vector<std::string>& env = {});

/*
 * Starts a child program with its output and error streams going to temporary files, and collects
 * both once it has ended. The constructor spawns the child, and every later look at it goes
 * through reap, which stores the result a single time. Polling, waiting and the destructor all use
 * that stored result to tell whether the process still has to be dealt with.
 */
#include "tests/quivelon/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

std::string read_all(FILE* f) {
  std::string out;
  // The child wrote through the same open file, so the position stands behind its last byte.
  std::rewind(f);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

// The pointers lead into the strings themselves, which have to outlive the spawn unchanged. The
// closing null ends the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& cwd,
                           const std::vector<std::string>& env)
    : out_(std::tmpfile()), err_(std::tmpfile()) {
  if (!out_ || !err_) throw std::runtime_error("tmpfile failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out_), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(err_), STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> argv_strings = args;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), env.begin(), env.end());
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns the error number instead of setting errno.
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  // Once reaped, the number may belong to another process and must not be signalled.
  if (!result_) {
    kill(pid_, SIGKILL);
    reap(0);
  }
  std::fclose(out_);
  std::fclose(err_);
}

void ChildProcess::signal(int signo) const {
  kill(pid_, signo);
}

bool ChildProcess::reap(int options) {
  int raw = 0;
  pid_t got = 0;
  while ((got = waitpid(pid_, &raw, options)) < 0 && errno == EINTR) {
  }
  // With WNOHANG, 0 means that the child still runs.
  if (got != pid_) return false;
  ProcessResult r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
  r.out = read_all(out_);
  r.err = read_all(err_);
  result_ = std::move(r);
  return true;
}

bool ChildProcess::running() {
  return !result_ && !reap(WNOHANG);
}

std::optional<ProcessResult> ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Checks the child before the clock, so even a limit of zero notices an ended one.
  while (running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return result_;
}

ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env) {
  ChildProcess child(args, cwd, env);
  for (;;) {
    if (std::optional<ProcessResult> r = child.wait(std::chrono::seconds(1))) return *r;
  }
}

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// All a temporary file holds, from its start.
std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
  return text;
}

// This process's environment with `env` applied: "NAME=value" replaces, "NAME" removes.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(out, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (change.size() > name.size()) out.push_back(change);
  }
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The program's arguments as exec takes them: its path first.
std::vector<std::string> argv_of(const std::filesystem::path& program,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::filesystem::path& dir,
                           const std::vector<std::string>& env)
    // Files of their own, not in `dir`: tests run in parallel, and some share a folder.
    : out_(std::tmpfile()), err_(std::tmpfile()) {
  if (out_ == nullptr || err_ == nullptr) {
    throw std::runtime_error("no temporary file for a child");
  }
  // posix_spawn, not fork: a test's other threads may hold locks a forked child would need.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out_), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(err_), STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> argv_strings = argv_of(program, args);
  std::vector<std::string> env_strings = environment_with(env);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fclose(out_);
    std::fclose(err_);
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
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
  if (got != pid_) return false;
  ChildExit e;
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
  e.out = read_all(out_);
  e.err = read_all(err_);
  result_ = std::move(e);
  return true;
}

bool ChildProcess::running() {
  return !result_ && !reap(WNOHANG);
}

std::optional<ChildExit> ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return result_;
}

ChildExit ChildProcess::wait() {
  if (!result_ && !reap(0)) throw std::runtime_error("the child is lost");
  return *result_;
}

ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, const std::vector<std::string>& env) {
  return ChildProcess(program, args, dir, env).wait();
}

PtyChild start_on_pty(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::vector<std::string>& env) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  // Made before the fork: the child only changes folder and execs.
  std::vector<std::string> changes{"TERM=xterm-256color"};
  changes.insert(changes.end(), env.begin(), env.end());
  std::vector<std::string> argv_strings = argv_of(program, args);
  std::vector<std::string> env_strings = environment_with(changes);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  PtyChild child;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

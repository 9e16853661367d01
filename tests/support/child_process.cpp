#include "tests/support/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

void apply(const std::vector<std::string>& env) {
  for (const std::string& e : env) {
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
}

// All a temporary file holds, from its start.
std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
  std::fclose(file);
  return text;
}

[[noreturn]] void exec_program(const std::filesystem::path& program,
                               const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, const std::vector<std::string>& env) {
  // Files of their own, not in `dir`: tests run in parallel, and some share a folder.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("no temporary file for a child");
  const pid_t pid = fork();
  if (pid == 0) {
    apply(env);
    const int in_fd = open("/dev/null", O_RDONLY);
    if (in_fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in_fd, STDIN_FILENO);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    exec_program(program, args);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  ChildExit e;
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  e.out = read_all(out);
  e.err = read_all(err);
  return e;
}

PtyChild start_on_pty(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::vector<std::string>& env) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  PtyChild child;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    apply(env);
    if (chdir(dir.c_str()) != 0) _exit(126);
    exec_program(program, args);
  }
  return child;
}

/*
 * Starts programs with posix_spawn and collects how they end. Each start goes through spawn(),
 * which builds the arguments and environment and destroys the file actions its caller prepared;
 * callers differ in those actions and in asking for a new group or a new session. A ChildProcess
 * sends output to two temporary files, so the child cannot block on a full pipe, and reap() alone
 * turns the wait status and those files into result_, which running(), both wait() overloads and
 * the destructor consult. Functions that return a bare pid leave the waiting to their caller.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// All a temporary file holds, from its start.
std::string read_all(std::FILE* file) {
  std::string text;
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
  // offset stands after the last byte written; without the rewind nothing would be read.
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
    // Without '=' find gives npos and the name is the whole change, so the size test below adds
    // nothing: "TERM" only removes, while "TERM=" sets an empty value.
    const std::string name = change.substr(0, change.find('='));
    // The '=' in the prefix keeps a change to PATH from removing PATH_X. Erasing before adding
    // lets a later change of the same name win.
    std::erase_if(out, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (change.size() > name.size()) out.push_back(change);
  }
  return out;
}

// The variables a child starts with: this process's, or none, with `options.env` applied.
std::vector<std::string> environment_of(const ChildOptions& options) {
  if (!options.empty_environment) return environment_with(options.env);
  std::vector<std::string> out;
  for (const std::string& e : options.env) {
    // Nothing is inherited here, so a bare name has nothing to remove and is dropped.
    if (e.find('=') != std::string::npos) out.push_back(e);
  }
  return out;
}

// The null-terminated array exec wants: two strings give three pointers. They point into the
// strings' own buffers, so `strings` must outlive the result and stay unchanged while it is used.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr auto kTermGrace = std::chrono::seconds(2);

// The program's arguments as exec takes them: its path first, under setpriv where it is to
// run unprivileged and we are root.
std::vector<std::string> argv_of(const std::filesystem::path& program,
                                 const std::vector<std::string>& args, bool unprivileged) {
  std::vector<std::string> argv;
  if (unprivileged && geteuid() == 0) {
    const std::string id = std::to_string(kNobody);
    // Clearing the groups matters because a change of user and group id alone would keep root's
    // supplementary groups. "--" ends setpriv's own options; what follows is the program and its
    // arguments.
    argv = {kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// posix_spawn with `actions` (destroyed here), in a group (POSIX_SPAWN_SETPGROUP) or a
// session (POSIX_SPAWN_SETSID) of its own, the program looked for in PATH when its name has
// no '/'; the error number, 0 when it started.
int spawn(pid_t& pid, posix_spawn_file_actions_t& actions, short own, const ChildOptions& options,
          const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings = argv_of(program, args, options.unprivileged);
  std::vector<std::string> env_strings = environment_of(options);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, own);  // with SETPGROUP, the group's id is the child's
  // Under setpriv argv[0] is an absolute path, so no search happens here and setpriv itself looks
  // up a bare program name. A search made here uses this process's PATH, not the one in envp.
  const bool search = argv_strings[0].find('/') == std::string::npos;
  // The error comes back as the return value, not in errno. Under setpriv a program that cannot be
  // executed still counts as started, and shows only in setpriv's exit status.
  const int rc = search ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                        : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

void set_close_on_exec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

}  // namespace

// A user other than root needs no setpriv, since argv_of adds it only for root.
bool can_run_unprivileged() {
  return geteuid() != 0 || access(kSetpriv, X_OK) == 0;
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::filesystem::path& dir,
                           const std::vector<std::string>& env)
    : ChildProcess(program, args, dir, ChildOptions{env}) {}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const std::filesystem::path& dir,
                           const ChildOptions& options)
    // Files of their own, not in `dir`: tests run in parallel, and some share a folder.
    : out_(std::tmpfile()), err_(std::tmpfile()) {
  if (out_ == nullptr || err_ == nullptr) {
    throw std::runtime_error("no temporary file for a child");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order they were added. Reading /dev/null gives end of
  // file at once, so a program that reads its input does not hang.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out_), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(err_), STDERR_FILENO);
  // This takes effect before exec, so a relative program path with a '/' in it is resolved against
  // `dir`.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const int rc = spawn(pid_, actions, POSIX_SPAWN_SETPGROUP, options, program, args);
  // No destructor runs for an object whose constructor throws, so the files are closed by hand.
  if (rc != 0) {
    std::fclose(out_);
    std::fclose(err_);
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  // Once a result is there the child has been reaped and its pid may be reused, so no signal may
  // be sent. Until then -pid_ addresses the whole group, which includes helpers the child started
  // and left in it.
  if (!result_) {
    kill(-pid_, SIGTERM);
    if (!wait(std::chrono::duration_cast<std::chrono::milliseconds>(kTermGrace))) {
      kill(-pid_, SIGKILL);
      // SIGKILL cannot be caught, so a blocking wait is acceptable here; it also keeps the child
      // from staying behind as a zombie.
      reap(0);
    }
  }
  std::fclose(out_);
  std::fclose(err_);
}

// Reaches the child alone, not its group. Meant for a child whose end has not been collected yet,
// as pid_ is its own only until then.
void ChildProcess::signal(int signo) const {
  kill(pid_, signo);
}

// Collects the end with waitpid: WNOHANG returns at once, 0 blocks. False means nothing was
// collected, because the child still runs or waitpid failed. A child can be reaped only once, so
// callers test result_ first.
bool ChildProcess::reap(int options) {
  int raw = 0;
  pid_t got = 0;
  // A signal handled by this process can interrupt a blocking waitpid; that says nothing about the
  // child, so the call is repeated.
  while ((got = waitpid(pid_, &raw, options)) < 0 && errno == EINTR) {
  }
  if (got != pid_) return false;
  ChildExit e;
  // An exit with 3 gives status 3 and signal 0; a death by SIGTERM leaves status at -1 and sets
  // signal to 15.
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
  e.out = read_all(out_);
  e.err = read_all(err_);
  result_ = std::move(e);
  return true;
}

// More than a query: when it finds that the child has ended, it stores the result, which later
// calls return without another waitpid.
bool ChildProcess::running() {
  return !result_ && !reap(WNOHANG);
}

std::optional<ChildExit> ChildProcess::wait(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // waitpid has no time limit, hence the polling. running() is asked before the clock, so even a
  // limit of 0 checks once and picks up a child that has already ended.
  while (running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return result_;
}

ChildExit ChildProcess::wait() {
  // A blocking reap fails only when waitpid does, for example because something else in this
  // process already collected the child.
  if (!result_ && !reap(0)) throw std::runtime_error("the child is lost");
  return *result_;
}

pid_t spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const ChildOptions& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  return spawn(pid, actions, POSIX_SPAWN_SETPGROUP, options, program, args) == 0 ? pid : -1;
}

ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& dir, const std::vector<std::string>& env) {
  // wait() returns a copy, and by the time the temporary goes its child is reaped, so the
  // destructor only closes the files.
  return ChildProcess(program, args, dir, env).wait();
}

Pty open_pty(int cols, int rows, int xpixel, int ypixel) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_xpixel = static_cast<unsigned short>(xpixel);
  size.ws_ypixel = static_cast<unsigned short>(ypixel);
  Pty pty;
  std::array<char, 128> name{};
  // The size is given as the pty is made, so the program's first query already sees it.
  if (openpty(&pty.master, &pty.slave, name.data(), nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // The child opens the slave by name; neither descriptor is passed on.
  set_close_on_exec(pty.master);
  set_close_on_exec(pty.slave);
  pty.slave_name = name.data();
  return pty;
}

pid_t spawn_on_pty(const Pty& pty, const std::filesystem::path& program,
                   const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const ChildOptions& options, int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A session leader that opens a terminal without O_NOCTTY takes it as its controlling
  // terminal, and its process group as the terminal's foreground group.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, pty.slave_name.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd >= 0 ? stderr_fd : STDIN_FILENO,
                                   STDERR_FILENO);
  // An empty `dir` leaves the child in this process's current directory.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  // The new session is made before the file actions run, so the child already leads it when it
  // opens the slave; in a mere process group the open would not give it a controlling terminal.
  return spawn(pid, actions, POSIX_SPAWN_SETSID, options, program, args) == 0 ? pid : -1;
}

PtyChild start_on_pty(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, const std::vector<std::string>& env) {
  const Pty pty = open_pty(80, 25);
  // Changes apply in order, so a TERM in `env` replaces this one.
  std::vector<std::string> changes{"TERM=xterm-256color"};
  changes.insert(changes.end(), env.begin(), env.end());
  PtyChild child;
  child.pid = spawn_on_pty(pty, program, args, dir, ChildOptions{changes});
  // Handed over even when pid is -1, so the caller has it to close in either case.
  child.master = pty.master;
  // With this copy closed, only the child's side holds the slave, so a read of master can notice
  // when the last holder is gone.
  close(pty.slave);
  return child;
}

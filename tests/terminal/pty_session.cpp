#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/test_program.h"

namespace {

constexpr const char* kBinary = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";

using Clock = std::chrono::steady_clock;

}  // namespace

void PtySession::open_pty(const PtyOptions& options) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.cols);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  std::array<int, 2> err{};
  if (pipe2(err.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  error_read_ = err[0];
  error_write_ = err[1];
  tcgetattr(slave_, &initial_);
  model_.behave_as(options.terminal);
}

void PtySession::child_setup(const PtyOptions& options) {
  setsid();
  ioctl(slave_, TIOCSCTTY, 0);
  dup2(slave_, STDIN_FILENO);
  dup2(slave_, STDOUT_FILENO);
  dup2(options.errors_to_terminal ? slave_ : error_write_, STDERR_FILENO);
  close(master_);
  setenv("TERM", options.term.c_str(), 1);
  if (options.colorterm.empty()) {
    unsetenv("COLORTERM");
  } else {
    setenv("COLORTERM", options.colorterm.c_str(), 1);
  }
  if (options.tmux) {
    setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
  } else {
    unsetenv("TMUX");
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
}

PtySession::PtySession(const TerminalConfig& config, ProgramFn program, const PtyOptions& options)
    : model_(options.cols, options.rows) {
  open_pty(options);
  pid_ = fork();
  if (pid_ == 0) {
    child_setup(options);
    _exit(run_terminal(config, test_program(std::move(program))));
  }
  close(error_write_);
}

PtySession::PtySession(const std::vector<std::string>& args, const PtyOptions& options)
    : model_(options.cols, options.rows) {
  open_pty(options);
  const std::string binary = options.binary.empty() ? kBinary : options.binary;
  std::vector<std::string> all{binary};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    child_setup(options);
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(error_write_);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, error_read_}) {
    if (fd >= 0) close(fd);
  }
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtySession::input_left() const {
  pollfd p{slave_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

void PtySession::pump(Ms limit) {
  if (master_ < 0) return;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return;
  std::array<char, 65536> buffer{};
  const ssize_t n = read(master_, buffer.data(), buffer.size());
  if (n <= 0) return;
  const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
  output_.append(got);
  model_.feed(got);
  send(model_.take_answers());
}

bool PtySession::wait_for(const std::function<bool(const ScreenModel&)>& done, Ms limit) {
  const auto until = Clock::now() + limit;
  while (!done(model_)) {
    if (Clock::now() >= until) return false;
    pump(Ms(10));
  }
  return true;
}

bool PtySession::wait_for_text(int row, std::u32string_view text, Ms limit) {
  return wait_for(
      [&](const ScreenModel& m) { return m.row_text(row).find(text) != std::u32string::npos; },
      limit);
}

std::optional<int> PtySession::wait_exit(Ms limit) {
  const auto until = Clock::now() + limit;
  while (!status_ && Clock::now() < until) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else {
      pump(Ms(5));
    }
  }
  // Take what is still buffered.
  for (int i = 0; i < 10 && status_; ++i) pump(Ms(1));
  return status_;
}

bool PtySession::wait_stopped(Ms limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(raw)) {
      for (int i = 0; i < 10; ++i) pump(Ms(1));  // what it wrote before stopping
      return true;
    }
    pump(Ms(5));
  }
  return false;
}

void PtySession::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
  model_.resize(cols, rows);
}

void PtySession::signal(int signo) {
  kill(pid_, signo);
}

void PtySession::hang_up() {
  close(slave_);
  close(master_);
  slave_ = master_ = -1;
}

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

std::string PtySession::error_output() {
  std::string text;
  std::array<char, 4096> buffer{};
  pollfd p{error_read_, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    const ssize_t n = read(error_read_, buffer.data(), buffer.size());
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

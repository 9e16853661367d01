/*
 * Plays the terminal's part for a child process. Output read from the pty's master is kept raw and
 * fed to a screen model, and the model's answers go back through the master as if typed. There is
 * no reader thread: output is read only when a waiting method pumps, and an owed answer leaves
 * only then or through `deliver_owed_answers`. The child is either the quiveopt binary or this
 * test binary started again, told by environment variables which registered program to run. The
 * constructors open the terminal before starting the child, which needs its descriptors.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/test_program.h"

namespace {

// QUIVEOPT_BINARY_DIR has to be a string literal, as the two are joined at compile time.
constexpr const char* kBinary = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
// What a child started to run a registered program finds in its environment.
constexpr char kProgramVariable[] = "QUIVEOPT_PTY_PROGRAM";
constexpr char kArgumentVariable[] = "QUIVEOPT_PTY_ARGUMENT";
constexpr char kConfigVariable[] = "QUIVEOPT_PTY_CONFIG";
// An unset choice in the config's text.
constexpr int kDetected = -1;

using Clock = std::chrono::steady_clock;

// Built on first use, so namespace-scope initialisers in other source files can register programs
// whatever order they run in.
std::map<std::string, PtyProgramFn>& registered_programs() {
  static std::map<std::string, PtyProgramFn> programs;
  return programs;
}

template <class T>
int choice_number(const std::optional<T>& choice) {
  return choice ? static_cast<int>(*choice) : kDetected;
}

template <class T>
std::optional<T> choice_of(int number) {
  return number == kDetected ? std::nullopt : std::optional<T>(static_cast<T>(number));
}

// The config as four numbers, for the child's environment.
std::string config_text(const TerminalConfig& config) {
  return std::to_string(choice_number(config.colours)) + " " +
         std::to_string(choice_number(config.graphics)) + " " +
         std::to_string(config.ask_nothing ? 1 : 0) + " " +
         std::to_string(config.ctrl_z_suspends ? 1 : 0);
}

// Reads the numbers in the order `config_text` writes them: "-1 2 1 0" gives unset colours,
// graphics mode 2, `ask_nothing` true and `ctrl_z_suspends` false. Text that ends early leaves the
// later values at the defaults below.
TerminalConfig config_of(const std::string& text) {
  std::istringstream in(text);
  int colours = kDetected, graphics = kDetected, ask_nothing = 0, ctrl_z_suspends = 1;
  in >> colours >> graphics >> ask_nothing >> ctrl_z_suspends;
  TerminalConfig config;
  config.colours = choice_of<terminal::ColourDepth>(colours);
  config.graphics = choice_of<terminal::GraphicsMode>(graphics);
  config.ask_nothing = ask_nothing != 0;
  config.ctrl_z_suspends = ctrl_z_suspends != 0;
  return config;
}

// The terminal's own variables as the options give them.
std::vector<std::string> terminal_environment(const PtyOptions& options) {
  std::vector<std::string> env = {
      "TERM=" + options.term,
      options.colorterm.empty() ? std::string("COLORTERM") : "COLORTERM=" + options.colorterm,
      options.tmux ? std::string("TMUX=/tmp/tmux-0/default,1,0") : std::string("TMUX")};
  if (!options.lc_all.empty()) env.push_back("LC_ALL=" + options.lc_all);
  return env;
}

}  // namespace

// A name registered twice keeps the later function. The result is there so that a namespace-scope
// variable can be initialised by the call.
bool register_pty_programs(std::initializer_list<std::pair<const char*, PtyProgramFn>> programs) {
  for (const auto& [name, fn] : programs) registered_programs()[name] = fn;
  return true;
}

// An empty result tells main to go on to the tests. An unknown name gives 127, as a shell does for
// a command it cannot find, and a missing argument counts as 0.
std::optional<int> run_requested_pty_program() {
  const char* name = std::getenv(kProgramVariable);
  if (name == nullptr) return std::nullopt;
  const auto found = registered_programs().find(name);
  if (found == registered_programs().end()) return 127;
  const char* argument = std::getenv(kArgumentVariable);
  const char* config = std::getenv(kConfigVariable);
  const int n = argument != nullptr ? std::atoi(argument) : 0;
  const PtyProgramFn fn = found->second;
  return run_terminal(config_of(config != nullptr ? config : ""),
                      test_program([fn, n](Pc& pc) { return fn(pc, n); }));
}

void PtySession::open_terminal(const PtyOptions& options) {
  const Pty pty = open_pty(options.cols, options.rows);
  master_ = pty.master;
  // Kept open here for the session, so the settings and unread input can still be examined after
  // the child has exited.
  slave_ = pty.slave;
  slave_name_ = pty.slave_name;
  std::array<int, 2> err{};
  if (pipe2(err.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  error_read_ = err[0];
  error_write_ = err[1];
  // Taken before the child exists, so these are the settings untouched by it.
  tcgetattr(slave_, &initial_);
  model_.behave_as(options.terminal);
  answer_delay_ = options.answer_delay;
  answer_byte_gap_ = options.answer_byte_gap;
}

void PtySession::start(const std::string& binary, const std::vector<std::string>& args,
                       const PtyOptions& options, std::vector<std::string> env) {
  const std::vector<std::string> own = terminal_environment(options);
  // The list runs: terminal variables, the caller's, then those from the options.
  env.insert(env.begin(), own.begin(), own.end());
  env.insert(env.end(), options.env.begin(), options.env.end());
  pid_ = spawn_on_pty(Pty{master_, slave_, slave_name_}, binary, args, options.directory,
                      ChildOptions{env}, options.errors_to_terminal ? -1 : error_write_);
  // The child's side alone should hold the write end, so that reading reaches end of file once it
  // is gone. The destructor therefore leaves `error_write_` out.
  close(error_write_);
  if (pid_ < 0) throw std::runtime_error("cannot start " + binary);
}

// The link names the running executable whatever argv[0] or the current directory is.
std::string pty_program_binary() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::vector<std::string> pty_program_environment(const TerminalConfig& config,
                                                 const PtyProgram& program) {
  return {std::string(kProgramVariable) + "=" + program.name,
          std::string(kArgumentVariable) + "=" + std::to_string(program.argument),
          std::string(kConfigVariable) + "=" + config_text(config)};
}

PtySession::PtySession(const TerminalConfig& config, const PtyProgram& program,
                       const PtyOptions& options)
    : model_(options.cols, options.rows) {
  open_terminal(options);
  start(pty_program_binary(), {}, options, pty_program_environment(config, program));
}

PtySession::PtySession(const std::vector<std::string>& args, const PtyOptions& options)
    : model_(options.cols, options.rows) {
  open_terminal(options);
  start(options.binary.empty() ? kBinary : options.binary, args, options, {});
}

PtySession::~PtySession() {
  // Once `status_` is set the child has been reaped and its pid may belong to another process, so
  // it must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, error_read_}) {
    if (fd >= 0) close(fd);
  }
}

void PtySession::send(std::string_view bytes) {
  // Typed on a terminal still answering, keys come after its answers, never inside them.
  if (!owed_.empty()) {
    queue(bytes, Clock::now());
    return;
  }
  write_to_terminal(bytes);
}

// A write may take only part of the bytes, so the rest is tried again. On an error, as after
// `hang_up`, what remains is dropped.
void PtySession::write_to_terminal(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtySession::input_left() const {
  // As a shell's line editor reads it, a byte at a time: in canonical mode the tty would
  // hold back a reply that has no line end.
  termios now{};
  tcgetattr(slave_, &now);
  termios bytewise = now;
  bytewise.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // TCSANOW changes the mode without discarding unread input, which is what is being looked for.
  // The saved settings go back right after the poll.
  tcsetattr(slave_, TCSANOW, &bytewise);
  pollfd p{slave_, POLLIN, 0};
  const bool left = poll(&p, 1, 0) > 0;
  tcsetattr(slave_, TCSANOW, &now);
  return left;
}

void PtySession::owe(const std::string& answers) {
  if (answer_delay_.count() == 0 && answer_byte_gap_.count() == 0) {
    write_to_terminal(answers);
    return;
  }
  queue(answers, Clock::now() + answer_delay_);
}

// Times in `owed_` never decrease, so the front is always due first. With a delay of 100 ms and a
// gap of 20 ms, the answer "abc" at time 0 is due at 100, 120 and 140; a key typed at 50 then gets
// 160.
void PtySession::queue(std::string_view bytes, Clock::time_point earliest) {
  auto at = owed_.empty() ? earliest : std::max(earliest, owed_.back().first + answer_byte_gap_);
  for (char c : bytes) {
    owed_.emplace_back(at, c);
    at += answer_byte_gap_;
  }
}

void PtySession::send_due_answers() {
  std::string due;
  while (!owed_.empty() && owed_.front().first <= Clock::now()) {
    due.push_back(owed_.front().second);
    owed_.pop_front();
  }
  write_to_terminal(due);
}

// One round: sends what is due, waits at most `limit` for output and does a single read. The
// waiting methods call it repeatedly.
void PtySession::pump(Ms limit) {
  if (master_ < 0) return;
  send_due_answers();
  if (!owed_.empty()) {
    // The cast drops the fraction, so 1 ms is added: 3.4 ms left becomes 4. Otherwise the last
    // part of a millisecond would be polled with no wait. The clamp covers an answer that has just
    // come due.
    const auto next = std::chrono::duration_cast<Ms>(owed_.front().first - Clock::now()) + Ms(1);
    limit = std::clamp(next, Ms(0), limit);
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return;
  std::array<char, 65536> buffer{};
  const ssize_t n = read(master_, buffer.data(), buffer.size());
  if (n <= 0) return;
  const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
  output_.append(got);
  model_.feed(got);
  owe(model_.take_answers());
}

void PtySession::deliver_owed_answers() {
  while (!owed_.empty()) {
    std::this_thread::sleep_until(owed_.front().first);
    send_due_answers();
  }
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// limit.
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

// Checks for the exit and pumps in turn, so a child blocked on a full terminal can finish writing.
// The status is kept, as a child can be reaped only once; later calls return it. Empty means the
// limit passed.
std::optional<int> PtySession::wait_exit(Ms limit) {
  const auto until = Clock::now() + limit;
  while (!status_ && Clock::now() < until) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A child killed by SIGKILL, signal 9, gives 137.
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
    // Without WUNTRACED a stop would not be reported. Each stop is reported once, so a second call
    // waits for a new one.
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
  // Setting the size it already has sends no signal.
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
  model_.resize(cols, rows);
}

void PtySession::signal(int signo) {
  kill(pid_, signo);
}

void PtySession::hang_up() {
  close(slave_);
  close(master_);
  // With -1, `pump` returns at once and the destructor does not close the descriptors again;
  // `wait_exit` still works through waitpid.
  slave_ = master_ = -1;
}

termios PtySession::settings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

// Takes what has arrived without waiting, so a second call gives only newer text.
std::string PtySession::error_output() {
  std::string text;
  std::array<char, 4096> buffer{};
  pollfd p{error_read_, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    const ssize_t n = read(error_read_, buffer.data(), buffer.size());
    // At end of file poll keeps reporting the pipe ready, so the loop has to end here.
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

// Compares field by field, as comparing the whole structs would take in padding too.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void open_the_menu_and_leave(PtySession& s, const std::string& password) {
  ASSERT_TRUE(s.wait_for_text(24, U"Enter Password:", PtySession::Ms(10000)));
  s.send(password + "\r");
  EXPECT_TRUE(
      s.wait_for([](const ScreenModel& m) { return m.row_with(U"Options Modification Menu") >= 0; },
                 PtySession::Ms(10000)))
      << "the right password was refused: " << s.error_output();
  s.send("9\r");
  EXPECT_EQ(s.wait_exit(PtySession::Ms(10000)), 0) << s.error_output();
  // Must come before the check below, or an answer still on its way would be missed.
  s.deliver_owed_answers();
  EXPECT_FALSE(s.input_left()) << "the terminal's answers are left for the shell";
}

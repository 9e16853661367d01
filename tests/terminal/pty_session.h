#pragma once
// Runs the terminal frontend in a child process on a fresh pseudo-terminal and parses what
// it writes into a ScreenModel, answering the queries a terminal answers.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/run.h"
#include "platform/terminal/terminal.h"
#include "screen_model.h"

struct PtyOptions {
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  std::string colorterm;  // empty: unset
  std::string lc_all;     // LC_ALL, such as "C" for a terminal in ASCII; empty: as here
  bool tmux = false;
  ModelTerminal terminal = ModelTerminal::xterm();  // how the colour table answers
  std::string directory;            // the child's current directory; empty: unchanged
  bool errors_to_terminal = false;  // stderr on the terminal too, as in a user's shell
  std::string binary;               // the program the args are for; empty: quiveopt
  std::vector<std::string> env;     // more variables for it, "NAME=value"
  // A slow terminal or line: each answer starts this late, its bytes this far apart.
  std::chrono::milliseconds answer_delay{0};
  std::chrono::milliseconds answer_byte_gap{0};
};

// A program of a test's own for the terminal frontend, by the name it was registered with
// and an argument for it.
struct PtyProgram {
  std::string name;
  int argument = 0;
};
using PtyProgramFn = int (*)(Pc& pc, int argument);
// Registers programs children can run, from a namespace-scope initialiser; the test binary's
// main calls run_requested_pty_program first. The child is the test binary started again
// (spawned, never forked), so the program is found by its name.
bool register_pty_programs(std::initializer_list<std::pair<const char*, PtyProgramFn>> programs);
// When this process was started to run a registered program: runs it under the terminal
// frontend and gives its exit status.
std::optional<int> run_requested_pty_program();
// The test binary, and the variables that make it run `program` under `config`.
std::string pty_program_binary();
std::vector<std::string> pty_program_environment(const TerminalConfig& config,
                                                 const PtyProgram& program);

class PtySession {
 public:
  using Ms = std::chrono::milliseconds;

  // run_terminal(config, program) in a child of its own.
  PtySession(const TerminalConfig& config, const PtyProgram& program,
             const PtyOptions& options = {});
  // The real program: `args` after the binary's path.
  PtySession(const std::vector<std::string>& args, const PtyOptions& options = {});
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  void send(std::string_view bytes);
  // Reads output until `done` holds or `limit` passes; says whether it holds.
  bool wait_for(const std::function<bool(const ScreenModel&)>& done, Ms limit = Ms(5000));
  bool wait_for_text(int row, std::u32string_view text, Ms limit = Ms(5000));
  // The child's exit status (128 + n for a signal it died of), reading output meanwhile.
  std::optional<int> wait_exit(Ms limit = Ms(5000));
  // Whether the child stopped (job control) within `limit`, reading output meanwhile.
  bool wait_stopped(Ms limit = Ms(5000));
  void resize(int cols, int rows);
  void signal(int signo);
  pid_t pid() const { return pid_; }
  void hang_up();  // closes the terminal's master side

  // The terminal settings as the child's side sees them.
  termios settings() const;
  const termios& settings_at_start() const { return initial_; }
  // Puts the settings back as at the start, as a shell does for a stopped job.
  void reset_settings() { tcsetattr(slave_, TCSANOW, &initial_); }
  const ScreenModel& screen() const { return model_; }
  ScreenModel& screen() { return model_; }
  const std::string& output() const { return output_; }
  // Whether answers sent to the child wait unread: after its exit, the shell would get them.
  bool input_left() const;
  // Sends every answer still owed, as late as it is due, as a terminal goes on answering
  // after the program is gone.
  void deliver_owed_answers();
  std::string error_output();

 private:
  void open_terminal(const PtyOptions& options);
  void start(const std::string& binary, const std::vector<std::string>& args,
             const PtyOptions& options, std::vector<std::string> env);
  void pump(Ms limit);
  void write_to_terminal(std::string_view bytes);
  void owe(const std::string& answers);
  // Bytes for the terminal from `earliest` on, after all owed already, a byte gap apart.
  void queue(std::string_view bytes, std::chrono::steady_clock::time_point earliest);
  void send_due_answers();

  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
  int error_read_ = -1;
  int error_write_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  termios initial_{};
  ScreenModel model_;
  std::string output_;
  Ms answer_delay_{0}, answer_byte_gap_{0};
  std::deque<std::pair<std::chrono::steady_clock::time_point, char>> owed_;  // in order
};

bool same_settings(const termios& a, const termios& b);

// Types `password` at the prompt and checks that it opens the menu, that 9 then ends the run
// with 0, and that nothing the terminal answered is left for the shell.
void open_the_menu_and_leave(PtySession& s, const std::string& password);

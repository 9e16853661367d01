#pragma once
// Runs the terminal frontend in a child process on a fresh pseudo-terminal and parses what
// it writes into a ScreenModel, answering the queries a terminal answers.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run.h"
#include "platform/terminal/terminal.h"
#include "screen_model.h"

struct PtyOptions {
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  std::string colorterm;  // empty: unset
  bool tmux = false;
  ModelTerminal terminal = ModelTerminal::xterm();  // how the colour table answers
  std::string directory;            // the child's current directory; empty: unchanged
  bool errors_to_terminal = false;  // stderr on the terminal too, as in a user's shell
  std::string binary;               // the program the args are for; empty: quiveopt
};

class PtySession {
 public:
  using Ms = std::chrono::milliseconds;

  // run_terminal(config, program) in a forked child.
  PtySession(const TerminalConfig& config, ProgramFn program, const PtyOptions& options = {});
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
  std::string error_output();

 private:
  void open_pty(const PtyOptions& options);
  void child_setup(const PtyOptions& options);
  void pump(Ms limit);

  int master_ = -1;
  int slave_ = -1;
  int error_read_ = -1;
  int error_write_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  termios initial_{};
  ScreenModel model_;
  std::string output_;
};

bool same_settings(const termios& a, const termios& b);

#pragma once
// The host terminal: raw mode, the alternate screen, signals through a self-pipe, the
// window size, poll-based waits for input, and a non-blocking descriptor for output.
// Every change pushes its undo onto the exit stack.

#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/exit_stack.h"
#include "platform/terminal/pixel_probe.h"
#include "platform/terminal/presenter.h"

namespace terminal {

// The signals that end a run; the exit status is 128 plus the number.
bool is_terminating_signal(int signo);

// Writes all of `bytes` to a non-blocking descriptor, waiting for room at most `limit`;
// false if that failed.
bool write_all(int fd, std::string_view bytes, std::chrono::milliseconds limit);

// Whether this process's group is the terminal's foreground, so the terminal is ours to
// write to and read; true where the terminal knows no job control.
bool owns_foreground(int fd);

class Tty {
 public:
  Tty(int in_fd, int out_fd, ExitStack& exits);
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Inputs and outputs that are not a terminal are reported by the caller, not here.
  static bool is_terminal(int in_fd, int out_fd);

  TermSize size() const;
  // The size with its pixel fields, which many terminals leave 0.
  WindowSize window() const;
  int output_fd() const { return out_nonblocking_; }

  // Writes all of `bytes`, waiting for room at most `limit`; false if that failed.
  bool write_all(std::string_view bytes, std::chrono::milliseconds limit) const;
  // Waits for a signal or, with `input`, for input too, at most `timeout`.
  void wait(std::chrono::nanoseconds timeout, bool input) const;
  // Appends what input has arrived; false once the terminal is gone.
  bool read(std::string& into) const;
  // Signals caught since the last call, in order of arrival.
  std::vector<int> take_signals() const;

  // Job control. Giving the terminal back is two steps, so the replies to all that was
  // asked can be read between them while the terminal is still raw.
  bool owns_foreground() const { return terminal::owns_foreground(in_); }
  void leave_screen() const;
  void restore_settings() const;
  // Ctrl-Z typed: a stop asked for as SIGTSTP asks for it.
  static void ask_stop();
  // Stops the whole process group, its parents in it too, as a shell's Ctrl-Z does, and
  // returns once it is continued; does nothing where a SIGCONT or an ending signal came
  // after the last stop asked.
  static void stop_group();
  // Raw mode and the alternate screen again, after the shell had the terminal.
  void take_back() const;

 private:
  void enter_raw_mode(ExitStack& exits);
  void open_output(ExitStack& exits);
  void catch_signals(ExitStack& exits);

  int in_ = -1;
  int out_ = -1;
  int out_nonblocking_ = -1;
  int signal_read_ = -1;
  termios saved_{};
  termios raw_{};
};

}  // namespace terminal

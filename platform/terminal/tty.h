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

class Tty {
 public:
  // `ctrl_z_suspends`: raw mode leaves the kernel's job-control key on.
  Tty(int in_fd, int out_fd, ExitStack& exits, bool ctrl_z_suspends);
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
  // Waits for input or a signal, at most `timeout`.
  void wait(std::chrono::nanoseconds timeout) const;
  // Appends what input has arrived; false once the terminal is gone.
  bool read(std::string& into) const;
  // Signals caught since the last call, in order of arrival.
  std::vector<int> take_signals() const;

  // Job control: gives the terminal back as it was (line mode, the main screen), stops the
  // process until it is continued, and takes the terminal again.
  void stop_process() const;
  // Raw mode and the alternate screen again, after the shell had the terminal.
  void take_back() const;

 private:
  void enter_raw_mode(ExitStack& exits, bool ctrl_z_suspends);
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

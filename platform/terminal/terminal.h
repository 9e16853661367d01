#pragma once
// The terminal frontend: runs a program in the terminal the process was started from.

#include <string>

#include "platform/run.h"

struct TerminalConfig {
  std::string colors = "auto";    // auto | truecolor | 256 | 16
  std::string graphics = "auto";  // auto | palette | truecolor | 256
};

// Returns the process exit status: the program's exit code, 128 + a signal, or 1 when
// stdin or stdout is not a terminal.
int run_terminal(const TerminalConfig& config, const Program& program);

#pragma once
// The terminal frontend: runs a program in the terminal the process was started from.

#include <optional>

#include "platform/run.h"
#include "platform/terminal/capabilities.h"

// What the command line says over the terminal's own answers; none: detected.
struct TerminalConfig {
  std::optional<terminal::ColourDepth> colours;
  std::optional<terminal::GraphicsMode> graphics;
  // Sends nothing that asks the terminal for an answer or a change of size: for a pty
  // whose output another program copies to its own terminal (GNU screen's blanker).
  bool ask_nothing = false;
  // Ctrl-Z stops the program and the parents in its process group (job control, as
  // SIGTSTP does); false: it is a key like any other (the saver, whose every key ends it).
  bool ctrl_z_suspends = true;
};

// Returns the process exit status: the program's exit code, 128 + a signal, or 1 when
// stdin or stdout is not a terminal or TERM names one that cannot place the cursor.
int run_terminal(const TerminalConfig& config, const Program& program);

// Asks the terminal what it shows, as a session would start, gives it back as it was and
// prints what was found and chosen on standard output, one "name: value" line each: 0, or
// as run_terminal. Where standard output is no terminal, the process's own (/dev/tty) is
// asked.
int print_terminal(const TerminalConfig& config, const Program& program);

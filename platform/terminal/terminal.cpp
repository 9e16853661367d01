#include "platform/terminal/terminal.h"

#include <cstdio>

int run_terminal(const TerminalConfig&, const ProgramFn&) {
  std::fputs("quiveopt: the terminal frontend is not built yet; use --headless\n", stderr);
  return 1;
}

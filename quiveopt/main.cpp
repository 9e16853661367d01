// The process entry: the command line picks a frontend and runs the program on it.

#include <exception>
#include <iostream>

#include "platform/exit_status.h"
#include "platform/safe_text.h"
#include "quiveopt/command_line.h"
#include "quiveopt/quiveopt.h"

int main(int argc, char** argv) {
  const ProgramAbout about{"quiveopt", QUIVEOPT_VERSION,
                           "Options utility of a palette-cycling screen saver: password, options "
                           "menu, and a preview of the chosen picture."};
  const ParsedCommandLine parsed = parse_command_line(about, argc, argv);
  // No command means help, version or a usage error. Both texts are written without a test, as an
  // empty one prints nothing.
  if (!parsed.command) {
    std::cout << parsed.out;
    std::cerr << parsed.err;
    return parsed.status;
  }
  try {
    return run_command_line(
        *parsed.command, Program{std::string(kProgramName), std::string(kMessagePrefix), QUIVEOPT},
        data_file_names());
  } catch (const std::exception& e) {
    // The message passes through safe_text because an exception's text may quote names from
    // outside the program, which should not reach the terminal raw.
    std::cerr << kMessagePrefix << safe_text(e.what()) << '\n';
    return kFailureStatus;
  }
}

#pragma once
// The options program's command line, parsed into a typed config: which frontend runs and
// its settings.

#include <optional>
#include <string>
#include <vector>

#include "common/command_line_parts.h"
#include "platform/headless/headless_run.h"
#include "platform/run.h"
#include "platform/terminal/terminal.h"

enum class FrontendChoice {
  Terminal,  // or the window, when started without a terminal but with a display
  Headless,
  Window,
};

struct CommandLine {
  std::string data_dir;         // -C: the folder entered first; empty: the search's
  bool print_data_dir = false;  // --print-data-dir: print the data folder and exit
  bool print_terminal = false;  // --print-terminal: print the terminal's report and exit
  FrontendChoice frontend = FrontendChoice::Terminal;
  TerminalConfig terminal;
  HeadlessOptions headless;
};

// What --help and --version say.
struct ProgramAbout {
  std::string name;
  std::string version;
  std::string description;
};

// A command line to run, or the exit status and what to print instead (help, version, a
// usage error).
struct ParsedCommandLine {
  std::optional<CommandLine> command;
  int status = 0;
  std::string out;  // for stdout
  std::string err;  // for stderr
};

ParsedCommandLine parse_command_line(const ProgramAbout& about, int argc, const char* const* argv);

// Enters the data folder, then runs `program` on the frontend the command line chose;
// returns the exit status. A folder that was made, or that lacks some of the program's
// `data_files`, is said after the run.
int run_command_line(const CommandLine& command, const Program& program,
                     const std::vector<std::string>& data_files);

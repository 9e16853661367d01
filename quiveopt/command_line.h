#pragma once
// The command line of a program on the platform, parsed into a typed config: which
// frontend runs and its settings. The options utility and the saver take the same options.

#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_run.h"
#include "platform/run.h"
#include "platform/terminal/terminal.h"

enum class FrontendChoice {
  Terminal,  // or the window, when started without a terminal but with a display
  Headless,
  Window,
};

struct CommandLine {
  std::string data_dir;  // -C: the folder entered first; empty for the current one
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

// The --colours and --graphics values as types; "auto" (or anything unknown): detected.
std::optional<terminal::ColourDepth> colour_depth(const std::string& text);
std::optional<terminal::GraphicsMode> graphics_mode(const std::string& text);

ParsedCommandLine parse_command_line(const ProgramAbout& about, int argc, const char* const* argv);

// Enters the -C folder, then runs `program` on the frontend the command line chose; returns
// the exit status. An installed program started without -C in a folder with none of its
// `data_files` says so after the run.
int run_command_line(const CommandLine& command, const Program& program,
                     const std::vector<std::string>& data_files);

#pragma once
// The command line of a program on the platform, parsed into a typed config: which
// frontend runs and its settings. The options utility and the saver take the same options.

#include <cstdint>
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

namespace CLI {
class App;
class Option;
}  // namespace CLI

// The headless frontend's options as given, the same in every program.
struct HeadlessTexts {
  std::string keys;
  std::optional<std::uint32_t> seed;
  std::uint32_t settle_ms = 1000;
  std::string dump_path;
  std::string screenshot_path;
  std::string frames_dir;
  std::uint32_t frame_every = 1;
};

// Defines --keys, --dump, --screenshot, --frames, --frame-every, --seed and --settle-ms,
// each needing `headless`; `seed_help` says what the seed is the time of day for.
void define_headless_options(CLI::App& app, CLI::Option* headless, HeadlessTexts& texts,
                             const std::string& seed_help);
// The options typed into `options`; what is wrong with the key script, if anything.
std::optional<std::string> type_headless_options(const HeadlessTexts& texts,
                                                 HeadlessOptions& options);

// The --colours and --graphics values as types; "auto" (or anything unknown): detected.
std::optional<terminal::ColourDepth> colour_depth(const std::string& text);
std::optional<terminal::GraphicsMode> graphics_mode(const std::string& text);

ParsedCommandLine parse_command_line(const ProgramAbout& about, int argc, const char* const* argv);

// Enters the -C folder `data_dir` (none when empty) for the program `name`: the exit status
// where it cannot be entered (said on stderr); else nothing, and `note` holds what to say
// after the run where an installed program started without -C in a folder with none of its
// `data_files`.
std::optional<int> enter_data_folder(const std::string& data_dir, const std::string& name,
                                     const std::vector<std::string>& data_files, std::string& note);

// Enters the -C folder, then runs `program` on the frontend the command line chose; returns
// the exit status. An installed program started without -C in a folder with none of its
// `data_files` says so after the run.
int run_command_line(const CommandLine& command, const Program& program,
                     const std::vector<std::string>& data_files);

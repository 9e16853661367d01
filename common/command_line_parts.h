#pragma once
// The parts of the command line both programs take, defined once: -C, --colors and
// --graphics, the headless frontend's options, the arguments as CLI11 should read them,
// and entering the data folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_run.h"
#include "platform/terminal/terminal.h"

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

// The define_ functions below take an `app` given use_plain_help (common/option_help.h).

// Defines --keys, --dump, --screenshot, --frames, --frame-every, --seed and --settle-ms in
// kScriptedGroup, each needing `headless`; `seed_help` names what sees the seed as the time
// of day.
void define_headless_options(CLI::App& app, CLI::Option* headless, HeadlessTexts& texts,
                             const std::string& seed_help);
// The options typed into `options`; what is wrong with the key script, if anything.
std::optional<std::string> type_headless_options(const HeadlessTexts& texts,
                                                 HeadlessOptions& options);

// Takes the relative files of `options` from the folder the program started in: without
// -C the data folder the search finds is entered before the run, and a file named on the
// command line belongs where the user was, not there.
void keep_outputs_where_started(HeadlessOptions& options);

// The terminal frontend's settings as given, typed once the whole command line is read.
struct TerminalTexts {
  std::string colours = "auto";
  std::string graphics = "auto";
  bool print = false;  // --print-terminal
};
// Defines --colors, --graphics and --print-terminal in kShowGroup; `graphics_help` says
// what --graphics draws.
void define_terminal_options(CLI::App& app, TerminalTexts& texts, const std::string& graphics_help);
// Sets the colours and the graphics of `config`; "auto" (or anything unknown): detected.
void type_terminal_options(const TerminalTexts& texts, TerminalConfig& config);

// Defines -C,--data-dir into `dir` and --print-data-dir into `print`, in kFilesGroup; the
// last line of --help names the folder the search finds without -C.
void define_data_dir_option(CLI::App& app, std::string& dir, bool& print, const std::string& help);

// The arguments as CLI11 takes them: from the back, each through `rename` first. CLI11
// reads "--name=" as "--name" and takes the next argument as its value, so "--keys= --dump
// s.json" would type "--dump": such an argument becomes "--name" and "".
std::vector<std::string> cli_arguments(
    int argc, const char* const* argv,
    const std::function<std::string(const std::string&)>& rename = [](const std::string& a) {
      return a;
    });

// Prints the folder the search finds for the -C folder `data_dir` (none when empty), making
// nothing: the exit status.
int print_data_folder(const std::string& data_dir, const std::string& name);

// Enters the data folder the search finds for the -C folder `data_dir` (none when empty),
// first made from the installed one where it is the user's and not there yet: the exit
// status where it cannot be made or entered (said on stderr); else nothing, and `note`
// holds what to say after the run (the folder was made, or it lacks some of the program's
// `data_files`).
std::optional<int> enter_data_folder(const std::string& data_dir, const std::string& name,
                                     const std::vector<std::string>& data_files, std::string& note);

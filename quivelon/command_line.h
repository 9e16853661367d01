#pragma once
// quivelon's command line: where it runs, and the folder of its options.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_line_parts.h"
#include "platform/headless/headless_run.h"
#include "platform/terminal/terminal.h"
#include "platform/window_config.h"

enum class SaverMode {
  Terminal,
  Headless,
  PrintTmux,      // --tmux: print the tmux.conf settings
  PrintScreen,    // --screen: print the screenrc settings
  ScreenBlanker,  // run as GNU screen's blankerprg
  Window,         // --window: a window of its own, full screen unless --windowed
  XWindow,        // --root, --window-id: an X screen-saver daemon's window or the root
};

struct SaverConfig {
  SaverMode mode = SaverMode::Terminal;
  std::string directory;        // -C: the options' folder; empty: the search's
  bool print_data_dir = false;  // --print-data-dir: print the data folder and exit
  bool print_terminal = false;  // --print-terminal: print the terminal's report and exit
  TerminalConfig terminal;
  WindowConfig window;
  HeadlessTexts headless;            // as given
  HeadlessOptions headless_options;  // typed, once the whole line is read
};

// Fills `config` from the arguments; the exit status when the process should end here
// (--help, --version, a usage error, which is reported on stderr).
std::optional<int> parse_command_line(int argc, char** argv, SaverConfig& config);

// Enters the data folder, then runs the saver where the command line says (or prints the
// settings it asked for); returns the exit status. A folder that was made, or that lacks
// some of the saver's files, is said after the run.
int run_command_line(const SaverConfig& config);

// An X window id as X screen-saver daemons hand it over: decimal or 0x hex, not 0.
std::optional<std::uint64_t> parse_window_id(std::string_view text);

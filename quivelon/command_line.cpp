#include "quivelon/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <vector>

#include "quivelon/plug_in.h"

namespace {

constexpr int kStatusUsage = 2;

void define_options(CLI::App& app, SaverConfig& c) {
  app.set_version_flag("--version", "quivelon " QUIVELON_VERSION);
  app.add_option("-C", c.directory, "Folder of the options file and the pictures");
  app.add_option("--colors", c.terminal.colors, "Colours the terminal shows (default: detected)")
      ->check(CLI::IsMember({"truecolor", "256", "16"}));
  app.add_option("--graphics", c.terminal.graphics, "How the terminal shows the picture")
      ->check(CLI::IsMember({"palette", "truecolor", "256", "auto"}));
  auto* headless = app.add_flag_callback(
      "--headless", [&c] { c.mode = SaverMode::Headless; },
      "Run on a virtual clock, keys scripted");
  auto* keys = app.add_option("--keys", c.keys, "Keys to type, as quiveopt's --keys");
  auto* dump = app.add_option("--dump", c.dump_path, "Write the machine's end state as JSON");
  auto* shot = app.add_option("--screenshot", c.screenshot_path, "Write the screen as PNG");
  auto* seed = app.add_option("--seed", c.seed, "Time of day seen by palette 7, plus the clock");
  auto* settle = app.add_option("--settle-ms", c.settle_ms,
                                "Virtual ms the run goes on after the last key (default 1000)");
  for (CLI::Option* opt : {keys, dump, shot, seed, settle}) opt->needs(headless);
  auto* tmux = app.add_flag_callback(
      "--tmux", [&c] { c.mode = SaverMode::PrintTmux; },
      "Print the tmux.conf settings that run the saver as tmux's lock command");
  auto* screen = app.add_flag_callback(
      "--screen", [&c] { c.mode = SaverMode::PrintScreen; },
      "Print the screenrc settings that run the saver as GNU screen's blanker");
  auto* blanker = app.add_flag_callback(
      std::string(kScreenBlankerFlag),
      [&c] {
        c.mode = SaverMode::ScreenBlanker;
        c.terminal = {"256", "256", true};
      },
      "Run as GNU screen's blanker: no terminal queries, the colour table left alone, "
      "SIGHUP ends it with 0");
  const std::vector<CLI::Option*> modes{headless, tmux, screen, blanker};
  for (CLI::Option* a : modes) {
    for (CLI::Option* b : modes) {
      if (a != b) a->excludes(b);
    }
  }
}

}  // namespace

std::optional<int> parse_command_line(int argc, char** argv, SaverConfig& config) {
  CLI::App app{
      "Palette-cycling screen saver: shows the picture that QUIVELON.OPT names, its "
      "palette rolling, until a key.",
      "quivelon"};
  define_options(app, config);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::cerr << "quivelon: " << e.what() << "\n\n" << app.help();
    return kStatusUsage;
  }
  return std::nullopt;
}

#include "quiveopt/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/data_dir.h"
#include "platform/usage_error.h"
#include "platform/window_module.h"

namespace {

using terminal::ColourDepth;
using terminal::GraphicsMode;

constexpr int kStatusFailure = 1;

// What the options are parsed into before they are typed.
struct Texts {
  std::string data_dir;
  std::string colours = "auto";
  std::string graphics = "auto";
  bool headless = false;
  bool window = false;
  std::string keys;
  std::optional<std::uint32_t> seed;
  std::uint32_t settle_ms = 1000;
  std::string dump_path;
  std::string screenshot_path;
  std::string frames_dir;
  std::uint32_t frame_every = 1;
};

void define_options(CLI::App& app, const ProgramAbout& about, Texts& t) {
  app.set_version_flag("--version", about.name + " " + about.version);
  app.add_option("-C,--data-dir", t.data_dir,
                 "Enter this folder first: the options, the help file and the pictures");
  app.add_option("--colors", t.colours, "Colours the terminal shows (default: detected)")
      ->check(CLI::IsMember({"truecolor", "256", "16"}));
  app.add_option("--graphics", t.graphics, "How the terminal shows mode 13h")
      ->check(CLI::IsMember({"palette", "truecolor", "256", "sixel", "kitty", "auto"}));
  auto* headless = app.add_flag("--headless", t.headless, "Run on a virtual clock, keys scripted");
  auto* keys = app.add_option("--keys", t.keys,
                              "Keys to type: printable ASCII, \\r \\e \\b \\t \\\\ \\xHH \\sHH "
                              "\\k (Ctrl-Break), \\wN; (N ms later)");
  auto* dump = app.add_option("--dump", t.dump_path, "Write the machine's end state as JSON");
  auto* screenshot = app.add_option("--screenshot", t.screenshot_path, "Write the screen as PNG");
  auto* frames = app.add_option("--frames", t.frames_dir,
                                "Write each presented frame as PNG into this existing folder");
  auto* every =
      app.add_option("--frame-every", t.frame_every, "Write only every Nth frame (default 1)")
          ->check(CLI::PositiveNumber);
  auto* seed = app.add_option("--seed", t.seed, "Time of day seen by Randomize, plus the clock");
  auto* settle = app.add_option("--settle-ms", t.settle_ms,
                                "Virtual ms the run goes on after the last key (default 1000, "
                                "at most one day)")
                     // The type first: a word is then not a number rather than out of range.
                     ->check(CLI::TypeValidator<std::uint32_t>().description(""))
                     ->check(CLI::Range(std::uint32_t{0}, kMaxSettleMs));
  for (CLI::Option* opt : {keys, dump, screenshot, frames, seed, settle}) opt->needs(headless);
  every->needs(frames);
  headless->needs(keys);
  app.add_flag("--window", t.window, "Show the machine in a window")->excludes(headless);
}

// CLI11 reads "--name=" as "--name" and takes the next argument as its value, so
// "--keys= --dump s.json" would type "--dump". Such an argument becomes "--name" and "".
// The list is reversed: CLI11 takes arguments from the back.
std::vector<std::string> arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) {
    std::string arg = argv[i];
    if (arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
      args.emplace_back();
      arg.pop_back();
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// The typed command line; a key script that does not parse is a usage error.
ParsedCommandLine typed(const ProgramAbout& about, const Texts& t) {
  CommandLine c;
  c.data_dir = t.data_dir;
  c.frontend = t.headless ? FrontendChoice::Headless
               : t.window ? FrontendChoice::Window
                          : FrontendChoice::Terminal;
  c.terminal = {colour_depth(t.colours), graphics_mode(t.graphics)};
  c.headless.settle_ms = t.settle_ms;
  c.headless.seed = t.seed;
  c.headless.dump_path = t.dump_path;
  c.headless.screenshot_path = t.screenshot_path;
  c.headless.frames_dir = t.frames_dir;
  c.headless.frame_every = t.frame_every;
  try {
    c.headless.keys = parse_key_script(t.keys);
  } catch (const ScriptError& e) {
    return {std::nullopt,
            kUsageStatus,
            {},
            usage_error(about.name,
                        "--keys: " + e.message + " at position " + std::to_string(e.position))};
  }
  return {c, 0, {}, {}};
}

// Started without a terminal (from a desktop launcher, say) but with a display at hand.
bool window_instead_of_terminal() {
  return !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) && window_available();
}

}  // namespace

std::optional<ColourDepth> colour_depth(const std::string& text) {
  if (text == "truecolor") return ColourDepth::TrueColour;
  if (text == "256") return ColourDepth::Colour256;
  if (text == "16") return ColourDepth::Colour16;
  return std::nullopt;
}

std::optional<GraphicsMode> graphics_mode(const std::string& text) {
  if (text == "palette") return GraphicsMode::Palette;
  if (text == "truecolor") return GraphicsMode::TrueColour;
  if (text == "256") return GraphicsMode::Colour256;
  if (text == "sixel") return GraphicsMode::Sixel;
  if (text == "kitty") return GraphicsMode::Kitty;
  return std::nullopt;
}

ParsedCommandLine parse_command_line(const ProgramAbout& about, int argc, const char* const* argv) {
  CLI::App app{about.description, about.name};
  Texts texts;
  define_options(app, about, texts);
  try {
    app.parse(arguments(argc, argv));
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      return {std::nullopt, app.exit(e, out, err), out.str(), err.str()};
    }
    return {std::nullopt, kUsageStatus, {}, usage_error(about.name, e.what())};
  }
  return typed(about, texts);
}

namespace {

// "quiveopt: " is the prefix of the program "quiveopt".
std::string program_name(const Program& program) {
  std::string_view prefix = program.message_prefix;
  if (prefix.ends_with(": ")) prefix.remove_suffix(2);
  return std::string(prefix);
}

int run_frontend(const CommandLine& command, const Program& program) {
  switch (command.frontend) {
    case FrontendChoice::Headless:
      return run_headless(command.headless, program, std::cerr);
    case FrontendChoice::Window:
      return run_in_window(program);
    case FrontendChoice::Terminal:
      break;
  }
  if (window_instead_of_terminal()) return run_in_window(program);
  return run_terminal(command.terminal, program);
}

}  // namespace

int run_command_line(const CommandLine& command, const Program& program,
                     const std::vector<std::string>& data_files) {
  std::string note;
  if (!command.data_dir.empty()) {
    if (const std::string why = enter_data_dir(command.data_dir); !why.empty()) {
      std::cerr << program.message_prefix << why << '\n';
      return kStatusFailure;
    }
  } else if (const std::optional<std::filesystem::path> installed = installed_data_dir()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec) note = missing_data_note(program_name(program), here, *installed, data_files);
  }
  const int status = run_frontend(command, program);
  std::cerr << note;
  return status;
}

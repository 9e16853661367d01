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
  HeadlessTexts headless_texts;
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
  define_headless_options(app, headless, t.headless_texts, "Randomize");
  headless->needs(app.get_option("--keys"));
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
  if (const std::optional<std::string> why = type_headless_options(t.headless_texts, c.headless)) {
    return {std::nullopt, kUsageStatus, {}, usage_error(about.name, *why)};
  }
  return {c, 0, {}, {}};
}

// Started without a terminal (from a desktop launcher, say) but with a display at hand.
bool window_instead_of_terminal() {
  return !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) && window_available();
}

}  // namespace

void define_headless_options(CLI::App& app, CLI::Option* headless, HeadlessTexts& texts,
                             const std::string& seed_help) {
  auto* keys = app.add_option("--keys", texts.keys,
                              "Keys to type: printable ASCII, \\r \\e \\b \\t \\\\ \\xHH \\sHH "
                              "\\k (Ctrl-Break), \\wN; (N ms later)");
  auto* dump = app.add_option("--dump", texts.dump_path, "Write the machine's end state as JSON");
  auto* screenshot =
      app.add_option("--screenshot", texts.screenshot_path, "Write the screen as PNG");
  auto* frames = app.add_option("--frames", texts.frames_dir,
                                "Write each presented frame as PNG into this existing folder");
  auto* every =
      app.add_option("--frame-every", texts.frame_every, "Write only every Nth frame (default 1)")
          ->check(CLI::PositiveNumber);
  auto* seed =
      app.add_option("--seed", texts.seed, "Time of day seen by " + seed_help + ", plus the clock");
  auto* settle = app.add_option("--settle-ms", texts.settle_ms,
                                "Virtual ms the run goes on after the last key (default 1000, "
                                "at most one day)")
                     // The type first: a word is then not a number rather than out of range.
                     ->check(CLI::TypeValidator<std::uint32_t>().description(""))
                     ->check(CLI::Range(std::uint32_t{0}, kMaxSettleMs));
  for (CLI::Option* opt : {keys, dump, screenshot, frames, seed, settle}) opt->needs(headless);
  every->needs(frames);
}

std::optional<std::string> type_headless_options(const HeadlessTexts& texts,
                                                 HeadlessOptions& options) {
  options.settle_ms = texts.settle_ms;
  options.seed = texts.seed;
  options.dump_path = texts.dump_path;
  options.screenshot_path = texts.screenshot_path;
  options.frames_dir = texts.frames_dir;
  options.frame_every = texts.frame_every;
  try {
    options.keys = parse_key_script(texts.keys);
  } catch (const ScriptError& e) {
    return "--keys: " + e.message + " at position " + std::to_string(e.position);
  }
  return std::nullopt;
}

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

std::optional<int> enter_data_folder(const std::string& data_dir, const std::string& name,
                                     const std::vector<std::string>& data_files,
                                     std::string& note) {
  if (!data_dir.empty()) {
    if (const std::string why = enter_data_dir(data_dir); !why.empty()) {
      std::cerr << name << ": " << why << '\n';
      return kStatusFailure;
    }
  } else if (const std::optional<std::filesystem::path> installed = installed_data_dir()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec) note = missing_data_note(name, here, *installed, data_files);
  }
  return std::nullopt;
}

int run_command_line(const CommandLine& command, const Program& program,
                     const std::vector<std::string>& data_files) {
  std::string note;
  if (const std::optional<int> failed =
          enter_data_folder(command.data_dir, program_name(program), data_files, note)) {
    return *failed;
  }
  const int status = run_frontend(command, program);
  std::cerr << note;
  return status;
}

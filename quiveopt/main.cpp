// The process entry: the command line picks a frontend and runs the program on it.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_run.h"
#include "platform/terminal/terminal.h"
#include "platform/window_module.h"
#include "quiveopt/quiveopt.h"

namespace {

constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

Program quiveopt_program() {
  return Program{std::string(kProgramName), "quiveopt: ", QUIVEOPT};
}

struct CommandLine {
  TerminalConfig terminal;
  bool headless = false;
  bool window = false;
  std::string keys;
  std::uint32_t seed = 0;
  bool seeded = false;
  std::uint32_t settle_ms = 1000;
  std::string dump_path;
  std::string screenshot_path;
};

void define_options(CLI::App& app, CommandLine& cl) {
  app.set_version_flag("--version", "quiveopt " QUIVEOPT_VERSION);
  app.add_option("--colors", cl.terminal.colors, "Colours the terminal shows (default: detected)")
      ->check(CLI::IsMember({"truecolor", "256", "16"}));
  app.add_option("--graphics", cl.terminal.graphics, "How the terminal shows mode 13h")
      ->check(CLI::IsMember({"palette", "truecolor", "256", "auto"}));
  auto* headless = app.add_flag("--headless", cl.headless, "Run on a virtual clock, keys scripted");
  auto* keys = app.add_option("--keys", cl.keys,
                              "Keys to type: printable ASCII, \\r \\e \\b \\t \\\\ \\xHH \\sHH "
                              "\\k (Ctrl-Break), \\wN; (N ms later)");
  auto* dump = app.add_option("--dump", cl.dump_path, "Write the machine's end state as JSON");
  auto* screenshot = app.add_option("--screenshot", cl.screenshot_path, "Write the screen as PNG");
  auto* seed = app.add_option("--seed", cl.seed, "Time of day seen by Randomize, plus the clock");
  auto* settle = app.add_option("--settle-ms", cl.settle_ms,
                                "Virtual ms the run goes on after the last key (default 1000)");
  for (CLI::Option* opt : {keys, dump, screenshot, seed, settle}) opt->needs(headless);
  headless->needs(keys);
  app.add_flag("--window", cl.window, "Show the machine in a window")->excludes(headless);
  seed->each([&cl](const std::string&) { cl.seeded = true; });
}

// CLI11 reads "--name=" as "--name" and takes the next argument as its value, so
// "--keys= --dump s.json" would type "--dump". Such an argument becomes "--name" and "".
// The list is reversed: CLI11 takes arguments from the back.
std::vector<std::string> arguments(int argc, char** argv) {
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

int run_headless_command(const CommandLine& cl) {
  HeadlessOptions options;
  try {
    options.keys = parse_key_script(cl.keys);
  } catch (const ScriptError& e) {
    std::cerr << "quiveopt: --keys: " << e.message << " at position " << e.position << '\n';
    return kStatusUsage;
  }
  options.settle_ms = cl.settle_ms;
  if (cl.seeded) options.seed = cl.seed;
  options.dump_path = cl.dump_path;
  options.screenshot_path = cl.screenshot_path;
  return run_headless(options, quiveopt_program(), std::cerr);
}

// Started without a terminal (from a desktop launcher, say) but with a display at hand.
bool window_instead_of_terminal() {
  return !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) && window_available();
}

int run(const CommandLine& cl) {
  if (cl.headless) return run_headless_command(cl);
  if (cl.window || window_instead_of_terminal()) return run_in_window(quiveopt_program());
  return run_terminal(cl.terminal, quiveopt_program());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Options utility of a palette-cycling screen saver: password, options menu, "
      "and a preview of the chosen picture.",
      "quiveopt"};
  CommandLine cl;
  define_options(app, cl);
  try {
    app.parse(arguments(argc, argv));
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    std::cerr << "quiveopt: " << e.what() << "\n\n" << app.help();
    return kStatusUsage;
  }
  try {
    return run(cl);
  } catch (const std::exception& e) {
    std::cerr << "quiveopt: " << e.what() << '\n';
    return kStatusFailure;
  }
}

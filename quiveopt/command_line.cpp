/*
 * Turns argv into a typed CommandLine and then carries one out. parse_command_line has CLI11 fill
 * a Texts with raw strings and flags, which typed() converts; either step can end instead in a
 * ParsedCommandLine with no command, just a status and the text to print. run_command_line takes a
 * command that did parse: it answers the two print requests first, then enters the data folder,
 * and starts a frontend only once that has succeeded.
 */
#include "quiveopt/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <vector>

#include "common/option_help.h"
#include "common/usage_messages.h"
#include "platform/usage_error.h"
#include "platform/window_module.h"

namespace {

// What the options are parsed into before they are typed.
struct Texts {
  std::string data_dir;
  bool print_data_dir = false;
  TerminalTexts terminal;
  bool headless = false;
  bool window = false;
  HeadlessTexts headless_texts;
};

void define_options(CLI::App& app, const ProgramAbout& about, Texts& t) {
  use_plain_help(app, about.name + " " + about.version);
  define_terminal_options(app, t.terminal, "How the preview is drawn");
  auto* window =
      app.add_flag("--window", t.window, "A window, also chosen with no terminal but a display")
          ->group(kShowGroup);
  define_data_dir_option(app, t.data_dir, t.print_data_dir,
                         "Enter DIR first: the options, help and pictures");
  auto* headless =
      app.add_flag("--headless", t.headless, "Run with no screen; the options below need it")
          ->group(kScriptedGroup);
  define_headless_options(app, headless, t.headless_texts, "Randomize");
  // get_option throws for a name the app does not know, so this has to follow
  // define_headless_options. It makes --headless without --keys a parse error.
  headless->needs(app.get_option("--keys"));
  window->excludes(headless);
  set_examples(app, {{"quiveopt", "Edit the options of the data folder, in this terminal"},
                     {"quiveopt -C ~/saver --colors=256",
                      "The options and pictures of ~/saver, in 256 colours"},
                     {R"(quiveopt --headless --keys '\r7\r' --screenshot preview.png)",
                      "The preview of the chosen picture after a second, as a PNG"}});
  add_option_list(app);
}

// The typed command line; a key script that does not parse is a usage error.
ParsedCommandLine typed(const ProgramAbout& about, const Texts& t) {
  CommandLine c;
  c.data_dir = t.data_dir;
  c.print_data_dir = t.print_data_dir;
  c.print_terminal = t.terminal.print;
  // The parser refuses --headless together with --window, so at most one flag is set here.
  // Terminal is the value when neither was given, and run_frontend may still open a window for it.
  c.frontend = t.headless ? FrontendChoice::Headless
               : t.window ? FrontendChoice::Window
                          : FrontendChoice::Terminal;
  type_terminal_options(t.terminal, c.terminal);
  if (const std::optional<std::string> why = type_headless_options(t.headless_texts, c.headless)) {
    return {std::nullopt, kUsageStatus, {}, usage_error(about.name, *why)};
  }
  // Skipped when -C names a folder. It has to happen here, before run_command_line enters a data
  // folder.
  if (c.data_dir.empty()) keep_outputs_where_started(c.headless);
  return {c, 0, {}, {}};
}

// Started without a terminal (from a desktop launcher, say) but with a display at hand.
bool window_instead_of_terminal() {
  // Both streams must be terminals: with a display at hand, `quiveopt | tee log` opens a window
  // although stdin is still one.
  return !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) && window_available();
}

}  // namespace

ParsedCommandLine parse_command_line(const ProgramAbout& about, int argc, const char* const* argv) {
  CLI::App app{about.description, about.name};
  // The options hold references to these fields and write them during app.parse, so texts has to
  // outlive the parse.
  Texts texts;
  define_options(app, about, texts);
  try {
    app.parse(cli_arguments(argc, argv));
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as exceptions too, so a result without a command is not
    // necessarily an error.
    std::ostringstream out, err;
    const int status = finish_parse(app, e, out, err);
    return {std::nullopt, status, out.str(), err.str()};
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
      // Only this choice is looked at again below; an explicit --headless or --window is taken as
      // given.
      break;
  }
  if (window_instead_of_terminal()) return run_in_window(program);
  return run_terminal(command.terminal, program);
}

}  // namespace

int run_command_line(const CommandLine& command, const Program& program,
                     const std::vector<std::string>& data_files) {
  // With both print flags given, the data folder wins. Neither request enters the folder.
  if (command.print_data_dir) return print_data_folder(command.data_dir, program_name(program));
  if (command.print_terminal) return print_terminal(command.terminal, program);
  std::string note;
  if (const std::optional<int> failed =
          enter_data_folder(command.data_dir, program_name(program), data_files, note)) {
    return *failed;
  }
  const int status = run_frontend(command, program);
  std::cerr << note;
  return status;
}

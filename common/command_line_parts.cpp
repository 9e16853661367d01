/*
 * Declares on a CLI11 app the options for headless runs, terminal display and the data folder, and
 * turns what was read into typed settings. The define_ functions bind each option to a field of
 * the caller's struct, so that struct must outlive the parse; the type_ functions run after it.
 * Output paths have to be made absolute before enter_data_folder changes the working directory, or
 * relative ones would land in the data folder. A bad key script comes back as a message, an
 * unusable data folder as an exit status.
 */
#include "common/command_line_parts.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <system_error>
#include <utility>

#include "common/data_folder.h"
#include "common/option_help.h"
#include "platform/exit_status.h"
#include "platform/safe_text.h"

void define_headless_options(CLI::App& app, CLI::Option* headless, HeadlessTexts& texts,
                             const std::string& seed_help) {
  // The most the 32-bit fields can hold: a larger number is refused by the range check, whose
  // message names the range, before CLI11 converts it.
  constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
  // Any text passes at this point; the script is parsed in type_headless_options, where the
  // message can give the position of the error.
  auto* keys = takes(app,
                     app.add_option("--keys", texts.keys,
                                    "Keys to type: printable ASCII, \\r Enter, \\e Esc, \\b, \\t, "
                                    "\\\\, \\xHH a character, \\sHH a key by its scan code, \\k "
                                    "Ctrl-Break, \\wN; N ms later"),
                     text_value("SCRIPT", "a key script", [](std::string&) { return true; }));
  auto* dump =
      takes(app, app.add_option("--dump", texts.dump_path, "Write the machine's end state as JSON"),
            file_value("FILE.json", "a file name"));
  auto* screenshot = takes(
      app, app.add_option("--screenshot", texts.screenshot_path, "Write the last screen as a PNG"),
      file_value("FILE.png", "a file name"));
  auto* frames = takes(app,
                       app.add_option("--frames", texts.frames_dir,
                                      "Write each frame shown as a PNG into folder DIR"),
                       folder_value());
  auto* every =
      takes(app,
            app.add_option("--frame-every", texts.frame_every,
                           "Only every Nth frame, 1 to " + std::to_string(kMost) + " (default 1)"),
            number_value("N", 1, kMost));
  // The field is an optional, so leaving --seed out stays distinct from --seed 0, which is in
  // range.
  auto* seed = takes(
      app,
      app.add_option("--seed", texts.seed,
                     "The time of day " + seed_help + " sees: MS, 0 to " + std::to_string(kMost) +
                         ", plus the virtual clock (default: the real time)"),
      number_value("MS", 0, kMost, "ms"));
  auto* settle =
      takes(app,
            app.add_option("--settle-ms", texts.settle_ms,
                           "Run on MS virtual ms after the last key: 0 to " +
                               std::to_string(kMaxSettleMs) + " (one day; default 1000)"),
            number_value("MS", 0, kMaxSettleMs, "ms"));
  for (CLI::Option* opt : {keys, dump, screenshot, frames, every, seed, settle}) {
    opt->group(kScriptedGroup);
  }
  // --frame-every is not in this list because it needs --frames, which needs `headless` in turn.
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
  // The plain fields are copied by now, so after a script error `options` holds them but still has
  // its earlier keys.
  try {
    options.keys = parse_key_script(texts.keys);
  } catch (const ScriptError& e) {
    return "--keys: " + e.message + " at position " + std::to_string(e.position);
  }
  return std::nullopt;
}

void keep_outputs_where_started(HeadlessOptions& options) {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return;
  for (std::string* path : {&options.dump_path, &options.screenshot_path, &options.frames_dir}) {
    // Joining an empty path would give the folder itself, so an option left out has to stay empty.
    // An absolute path replaces `here`: started in /home/u, out.json becomes /home/u/out.json and
    // /tmp/out.json stays as it is.
    if (!path->empty()) *path = (here / *path).string();
  }
}

void define_terminal_options(CLI::App& app, TerminalTexts& texts,
                             const std::string& graphics_help) {
  // "auto" cannot be typed for --colors; it is the field's starting value and stays when the
  // option is left out.
  takes(app,
        app.add_option("--colors", texts.colours,
                       "Colours: truecolor, 256, 16 or 8 (default: detected)"),
        choice_value("DEPTH", {"truecolor", "256", "16", "8"}))
      ->group(kShowGroup);
  takes(app,
        app.add_option("--graphics", texts.graphics,
                       graphics_help + ": palette, truecolor, 256, 16, 8, sixel, kitty or auto "
                                       "(default: detected)"),
        choice_value("MODE", {"palette", "truecolor", "256", "16", "8", "sixel", "kitty", "auto"}))
      ->group(kShowGroup);
  app.add_flag("--print-terminal", texts.print,
               "Print what the terminal answers and what is chosen for it, and exit")
      ->group(kShowGroup);
}

void type_terminal_options(const TerminalTexts& texts, TerminalConfig& config) {
  config.colours = terminal::depth_named(texts.colours);
  config.graphics = terminal::graphics_named(texts.graphics);
}

void define_data_dir_option(CLI::App& app, std::string& dir, bool& print, const std::string& help) {
  takes(app, app.add_option("-C,--data-dir", dir, help), folder_value())->group(kFilesGroup);
  app.add_flag("--print-data-dir", print, "Print the data folder the search finds, and exit")
      ->group(kFilesGroup);
  // The search runs while options are still being defined, so `dir` has not been read yet, and it
  // runs on each start whether or not help is asked for.
  app.footer(data_folder_help_line(find_data_folder({}, process_places())));
}

std::vector<std::string> cli_arguments(
    int argc, const char* const* argv,
    const std::function<std::string(const std::string&)>& rename) {
  std::vector<std::string> args;
  // Stops before argv[0], the program's name. "--keys= --dump s.json" gives "s.json", "--dump",
  // "", "--keys".
  for (int i = argc - 1; i >= 1; --i) {
    std::string arg = rename(argv[i]);
    // The first '=' must also be the last character: "--keys=a=" has a value, "a=", and is left
    // whole.
    if (arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
      // The list is back to front, so the empty value goes in ahead of its name to be read after
      // it.
      args.emplace_back();
      arg.pop_back();
    }
    args.push_back(std::move(arg));
  }
  return args;
}

int print_data_folder(const std::string& data_dir, const std::string& name) {
  const DataFolder folder = find_data_folder(data_dir, process_places());
  if (!folder.error.empty()) {
    std::cerr << name << ": " << folder.error << '\n';
    return kFailureStatus;
  }
  std::cout << safe_text(folder.path.string()) << '\n';
  return 0;
}

namespace {

// Empty when the folder was entered. A folder the search found was not typed by the user, so its
// message says that it is the data folder.
std::string enter_folder(const DataFolder& folder) {
  if (folder.source == DataFolderSource::Given) return enter_data_dir(folder.path.string());
  if (chdir(folder.path.c_str()) == 0) return {};
  return "data folder " + safe_text(folder.path.string()) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<int> enter_data_folder(const std::string& data_dir, const std::string& name,
                                     const std::vector<std::string>& data_files,
                                     std::string& note) {
  const DataFolder folder = find_data_folder(data_dir, process_places());
  const std::filesystem::path installed = installed_data_dir();
  std::string why = folder.error;
  // Only the user's own folder is ever made; one given by -C or the current one is entered as it
  // stands. Each step runs only while `why` is empty, so the first reason is the one printed.
  if (why.empty() && folder.source == DataFolderSource::User) {
    why = ensure_user_folder(folder.path, installed, name, note);
  }
  if (why.empty()) why = enter_folder(folder);
  if (!why.empty()) {
    std::cerr << name << ": " << why << '\n';
    return kFailureStatus;
  }
  std::error_code ec;
  // A note already there, such as that the folder was just made, is kept. The other note tells how
  // to copy from the installed folder, so it needs that folder to exist; with `ec`, a failed
  // lookup counts as no folder instead of throwing.
  if (note.empty() && std::filesystem::is_directory(installed, ec)) {
    const std::vector<std::string> missing = missing_files(folder.path, data_files);
    if (!missing.empty()) note = missing_data_note(name, folder.path, installed, missing);
  }
  return std::nullopt;
}

/*
 * Turns the arguments into a SaverConfig, then acts on it. parse_command_line() goes first: option
 * callbacks write the mode and window straight into the config, while terminal and headless
 * options are gathered as text and typed once the whole line is read. run_command_line() answers
 * the two print-and-exit requests, enters the data folder, and then either prints settings for
 * tmux or screen or runs the saver on the platform the mode names. Notes gathered on the way go to
 * stderr after the run, so they do not land in the picture.
 */
#include "quivelon/command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "common/data_files.h"
#include "common/option_help.h"
#include "common/usage_messages.h"
#include "platform/exit_status.h"
#include "platform/pc.h"
#include "platform/terminal/terminal.h"
#include "platform/usage_error.h"
#include "platform/window_module.h"
#include "quivelon/plug_in.h"
#include "quivelon/saver.h"

namespace {

constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

using Placement = WindowConfig::Placement;

constexpr char kWindowIdWords[] = "an X window id, in decimal or 0x hex";

// X screen-saver daemons start their hacks with -root and -window-id, one dash.
std::string long_form(const std::string& arg) {
  // Only these two exact words gain a dash: "-root" becomes "--root". Left alone, CLI11 would read
  // it as the short options r, o, o and t.
  return arg == "-root" || arg == "-window-id" ? "-" + arg : arg;
}

// XSCREENSAVER_WINDOW names the daemon's window; without it the hack draws on the root.
void draw_on_root(SaverConfig& c) {
  c.mode = SaverMode::XWindow;
  c.window.placement = Placement::Root;
  const char* named = std::getenv("XSCREENSAVER_WINDOW");
  // Unset means the root window, but a variable set to nothing is an error, as parse_window_id()
  // refuses empty text. The ValidationError is a ParseError, so parse_command_line() catches it
  // like any other usage error.
  if (!named) return;
  const std::optional<std::uint64_t> id = parse_window_id(named);
  if (!id) {
    throw CLI::ValidationError(std::string("XSCREENSAVER_WINDOW must be ") + kWindowIdWords +
                               ", not " + named);
  }
  c.window.placement = Placement::Foreign;
  c.window.foreign_window = *id;
}

constexpr char kModesGroup[] = "Where it runs (one of these; without them: this terminal)";

void define_window_options(CLI::App& app, SaverConfig& c) {
  auto* window = app.add_flag_callback(
      "--window",
      [&c] {
        c.mode = SaverMode::Window;
        c.window.mouse_is_key = true;
      },
      "A window of its own, full screen; a key, a click or a move of the mouse ends it");
  app.add_flag_callback(
         "--windowed", [&c] { c.window.placement = Placement::Window; },
         "With --window: a window, not the full screen")
      ->needs(window);
  // Set while the options are being defined, before parsing, so it is a default that the callbacks
  // of --windowed, --root and --window-id can replace.
  c.window.placement = Placement::FullScreen;
  // XScreenSaver's settings show a hack's preview by its -root command with --window-id
  // added: the window given decides.
  app.add_flag_callback(
      "--root",
      [&c, &app] {
        // CLI11 runs callbacks after it has read the whole line, so the count is right whichever
        // option comes first. With --window-id given, XSCREENSAVER_WINDOW is not even looked at.
        if (app.count("--window-id") == 0) draw_on_root(c);
      },
      "Draw in XSCREENSAVER_WINDOW, else on the root window, until SIGTERM (also -root)");
  takes(app,
        app.add_option_function<std::string>(
            "--window-id",
            [&c](const std::string& text) {
              c.mode = SaverMode::XWindow;
              c.window.placement = Placement::Foreign;
              // value() relies on the check handed to text_value below, which uses the same
              // parser, having refused a bad ID.
              c.window.foreign_window = parse_window_id(text).value();
            },
            "Draw in the X window ID until SIGTERM, even with --root (also -window-id)"),
        text_value("ID", kWindowIdWords,
                   [](std::string& text) { return parse_window_id(text).has_value(); }));
}

// The callbacks keep references to the app and the config, and the terminal options fill `t`, so
// these must outlive the parse.
void define_options(CLI::App& app, SaverConfig& c, TerminalTexts& t) {
  use_plain_help(app, "quivelon " QUIVELON_VERSION);
  define_terminal_options(app, t, "How the picture is drawn");
  define_window_options(app, c);
  auto* blanker = app.add_flag_callback(
      std::string(kScreenBlankerFlag),
      [&c] {
        c.mode = SaverMode::ScreenBlanker;
        c.terminal.ask_nothing = true;
      },
      "GNU screen's blanker: no terminal queries, the colour table left alone, SIGHUP ends it "
      "with 0");
  auto* tmux = app.add_flag_callback(
      "--tmux", [&c] { c.mode = SaverMode::PrintTmux; },
      "Print the tmux.conf settings that run the saver as tmux's lock command");
  auto* screen = app.add_flag_callback(
      "--screen", [&c] { c.mode = SaverMode::PrintScreen; },
      "Print the screenrc settings that run the saver as GNU screen's blanker");
  define_data_dir_option(app, c.directory, c.print_data_dir,
                         "Enter DIR first: the options and the pictures");
  auto* headless = app.add_flag_callback(
                          "--headless", [&c] { c.mode = SaverMode::Headless; },
                          "Run with no screen; the options below need it")
                       ->group(kScriptedGroup);
  define_headless_options(app, headless, c.headless, "palette 7");
  const std::vector<CLI::Option*> modes{app.get_option("--window"),
                                        app.get_option("--windowed"),
                                        app.get_option("--root"),
                                        app.get_option("--window-id"),
                                        blanker,
                                        tmux,
                                        screen};
  for (CLI::Option* m : modes) m->group(kModesGroup);
  std::vector<CLI::Option*> exclusive = modes;
  // Erased by position: --windowed must stay second in `modes`.
  exclusive.erase(exclusive.begin() + 1);  // --windowed goes with --window
  exclusive.push_back(headless);
  // --root goes with --window-id too (see define_window_options).
  const auto root_with_id = [&app](const CLI::Option* a, const CLI::Option* b) {
    return a == app.get_option("--root") && b == app.get_option("--window-id");
  };
  // Seven options make 42 ordered pairs. The loop meets each pair both ways round, so the
  // exception for --root with --window-id is tested both ways too, which leaves 40.
  for (CLI::Option* a : exclusive) {
    for (CLI::Option* b : exclusive) {
      if (a != b && !root_with_id(a, b) && !root_with_id(b, a)) a->excludes(b);
    }
  }
  set_examples(app, {{"quivelon", "The saver in this terminal, until a key"},
                     {"quivelon -C ~/saver --tmux >> ~/.tmux.conf",
                      "tmux then locks with the saver after the activate delay"},
                     {"quivelon --window --windowed", "The saver in a window of its own"}});
  add_option_list(app);
}

}  // namespace

// An empty result means go on to run_command_line(); a number is the exit status to end with now.
std::optional<int> parse_command_line(int argc, char** argv, SaverConfig& config) {
  CLI::App app{
      "Palette-cycling screen saver: shows the picture that QUIVELON.OPT names, its "
      "palette rolling, until a key.",
      "quivelon"};
  TerminalTexts texts;
  define_options(app, config, texts);
  try {
    app.parse(cli_arguments(argc, argv, long_form));
  } catch (const CLI::ParseError& e) {
    return finish_parse(app, e, std::cout, std::cerr);
  }
  if (const std::optional<std::string> why =
          type_headless_options(config.headless, config.headless_options)) {
    std::cerr << usage_error(kSaverName, *why);
    return kUsageStatus;
  }
  // Done while the process is still in the directory it was started in, as run_command_line()
  // enters the data folder later. With -C the outputs are left as given.
  if (config.directory.empty()) keep_outputs_where_started(config.headless_options);
  // The blanker's output is copied raw to a terminal we cannot ask: 256 colours, the
  // colour table left alone.
  config.print_terminal = texts.print;
  // This replaces the whole of `texts`, so the print request is copied out first, and terminal
  // options typed along with the blanker flag give way to these.
  if (config.mode == SaverMode::ScreenBlanker) texts = {"256", "256"};
  type_terminal_options(texts, config.terminal);
  // Every key ends the saver, Ctrl-Z too: stopped under tmux's lock command, it would
  // leave the client locked.
  config.terminal.ctrl_z_suspends = false;
  return std::nullopt;
}

// The prefix is cut off here because from_chars does not accept one: "0x1a" is read as "1a" in
// base 16 and gives 26.
std::optional<std::uint64_t> parse_window_id(std::string_view text) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  if (hex) text.remove_prefix(2);
  std::uint64_t id = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), id, hex ? kHexBase : kDecimalBase);
  // Each test catches its own case: "0x" leaves no digits, "-5" or a number beyond 64 bits sets
  // ec, "12ab" stops before its end, and "0" is no window.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || id == 0) {
    return std::nullopt;
  }
  return id;
}

namespace {

void print_notes(const SaverNotes& notes) {
  for (const std::string& line : notes) std::cerr << line << '\n';
}

// Screen ends its blanker with SIGHUP on the first key: for the blanker that is the
// normal end.
int run_blanker(const SaverConfig& c, const Program& program) {
  const int status = run_terminal(c.terminal, program);
  // Only the status for SIGHUP becomes 0; other signals and failures keep theirs.
  return status == signal_status(SIGHUP) ? 0 : status;
}

// The saver as the platform runs it, its notes kept in `notes`.
Program saver_program(SaverNotes& notes) {
  // The program holds a reference to `notes`, so the notes must be declared before it and live
  // until the run is over.
  return {std::string(kSaverDosName), std::string(kSaverPrefix),
          [&notes](Pc& pc) { return quivelon(pc, notes); }};
}

int run_saver(const SaverConfig& c) {
  SaverNotes notes;
  const Program program = saver_program(notes);
  int status = kFailureStatus;
  switch (c.mode) {
    case SaverMode::Headless:
      status = run_headless(c.headless_options, program, std::cerr);
      break;
    case SaverMode::ScreenBlanker:
      status = run_blanker(c, program);
      break;
    case SaverMode::Window:
    case SaverMode::XWindow:
      status = run_in_window(program, c.window);
      break;
    // Terminal mode comes here; the two printing modes do not, since run_command_line() sends them
    // to print_settings().
    default:
      status = run_terminal(c.terminal, program);
      break;
  }
  print_notes(notes);
  return status;
}

std::string own_path() {
  std::error_code ec;
  // The settings need an absolute path, which argv[0] need not be. The link is Linux's and needs
  // /proc mounted.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot tell the program's own path: " + ec.message());
  return self.string();
}

int print_settings(const SaverConfig& c) {
  std::error_code ec;
  // The data folder has been entered by now, so the current directory is the one the settings must
  // name.
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) throw std::runtime_error("cannot tell the current directory: " + ec.message());
  auto pc = std::make_unique<Pc>();
  pc->dos.set_current_directory(cwd.string(), kSaverDosName);
  SaverNotes notes;
  // The initialisers run from left to right, and saver_options() reads the options from the DOS
  // directory set above. It also fills `notes`, so they are printed after this.
  const PlugInPlace place{own_path(), pc->dos.current_directory(),
                          saver_options(*pc, notes).OPT_ACTIVATE};
  print_notes(notes);
  // Checked before anything goes to stdout, so output appended to a tmux.conf gets either whole
  // settings or nothing.
  if (const std::string why = unprintable_reason(place); !why.empty()) {
    std::cerr << kSaverPrefix << why << '\n';
    return kFailureStatus;
  }
  std::cout << (c.mode == SaverMode::PrintTmux ? tmux_settings(place) : screen_settings(place));
  return 0;
}

}  // namespace

int run_command_line(const SaverConfig& config) {
  // Both requests are answered before the data folder is entered, so neither depends on that
  // succeeding.
  if (config.print_data_dir) return print_data_folder(config.directory, std::string(kSaverName));
  if (config.print_terminal) {
    // The program is needed for the report, but any notes it leaves are dropped.
    SaverNotes none;
    return print_terminal(config.terminal, saver_program(none));
  }
  std::string note;
  if (const std::optional<int> failed =
          enter_data_folder(config.directory, std::string(kSaverName), saver_file_names(), note)) {
    return *failed;
  }
  const bool prints = config.mode == SaverMode::PrintTmux || config.mode == SaverMode::PrintScreen;
  const int status = prints ? print_settings(config) : run_saver(config);
  // Kept until the run is over, and sent to stderr so that it does not mix with settings
  // redirected from stdout.
  std::cerr << note;
  return status;
}

// The real program in real terminal emulators, each under an Xvfb display of its own (keys
// typed with xdotool, screenshots read back from the X server) or a headless sway of its own
// (wtype and grim), and the terminal's colour table read before the start and after the exit
// by a helper run in the same terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/starter_record.h"
#include "quiveopt/menu.h"
#include "tests/support/child_process.h"
#include "tests/support/png_file.h"
#include "tests/support/record_bytes.h"
#include "tests/support/sway_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"
#include "tests/terminal_matrix/required_programs.h"
#include "tests/terminal_matrix/screen_analysis.h"
#include "tests/terminal_matrix/wayland_screen.h"
#include "tests/terminal_matrix/x_screen.h"
#include "tools/quivepic/cli.h"

namespace matrix {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Deadlines are for a loaded machine and a sanitizer build (mlterm made 9 roll steps in 5 s
// there); every wait ends as soon as its state shows.
constexpr auto kStateDeadline = 20s;
constexpr auto kRollDeadline = 10s;
constexpr auto kPollInterval = 30ms;
constexpr auto kExitDeadline = 20s;

// A menu or prompt is on the screen once it stops changing (a blinking cursor is a few
// hundred pixels at most).
constexpr double kStillFraction = 0.002;
// The menu differs from the blank prompt screen by its text (unsmoothed, its 16-pixel glyphs
// are 0.8% of a 100x40 window; a cursor is a tenth of that); the preview from the menu by
// its picture.
constexpr double kMenuFromPromptFraction = 0.005;
constexpr double kPreviewFromMenuFraction = 0.15;
// One roll step changes a large part of the picture; a frozen or nearly frozen preview
// changes a few pixels at most. Ten such changes (half a second at the starter speed) are
// more than the picture's own drawing can make.
constexpr double kRollStepFraction = 0.01;
constexpr int kRollStepsWanted = 10;
// Half blocks in 40 text rows change colour at most 80 times down the window; the
// picture's own 200 rows do at 118 to 177 of their borders (flat areas repeat rows).
constexpr std::size_t kPixelRowsWanted = 100;
// The menu after Esc looks as before the preview.
constexpr double kSameMenuFraction = 0.01;
// Glyph pixels in exactly a colour the screen shows: a smoothed font leaves few at full
// strength (kitty: 48 in "Enter Password:", about a hundred in the heading).
constexpr std::size_t kMinTextPixels = 20;
// "Enter Password:" is 15 of at most 100 columns; a cursor is one (and kitty's and st's
// cccccc block is not near white).
constexpr int kPromptTolerance = 0x20;
constexpr double kPromptSpan = 0.08;

// Enough of a colour table's differences to see the pattern.
constexpr std::size_t kDifferencesShown = 16;
// Enough of a crashed terminal's standard error to see why.
constexpr std::size_t kErrorTailShown = 400;

enum class Multiplexer { None, Tmux, Screen };
enum class Desktop { X, Wayland };

// A file a terminal reads its settings from: its path under HOME, and its text.
struct HomeFile {
  std::string path;
  std::string text;
};

struct TerminalCase {
  const char* name;
  const char* binary;                // that must be installed
  const char* package;               // the Debian package that installs it
  std::vector<std::string> command;  // the shell script's path follows
  Multiplexer multiplexer;
  TextColours text;               // what the program shows text with there
  const char* graphics = "auto";  // the program's --graphics
  bool pixels = false;            // the preview shows in pixels, not half blocks
  Desktop desktop = Desktop::X;
  std::vector<HomeFile> config = {};  // written into the run's HOME before the start
};

void PrintTo(const TerminalCase& t, std::ostream* os) {
  *os << t.name;
}

// Every terminal draws with a font named outright, one the package list installs, at a fixed
// pixel size and unsmoothed where the terminal lets it be: a family the machine lacks is
// whatever fontconfig substitutes (a thin face whose smoothed glyphs never reach the exact
// colours counted), and the desktop's fonts differ from machine to machine.
const std::string kFont = "DejaVu Sans Mono";
const std::string kFontPixels = "16";
const std::string kFontPattern = kFont + ":pixelsize=" + kFontPixels + ":antialias=false";
// The same size in points, for those that take only points: at the 96 dots per inch they
// assume where no desktop sets another.
const std::string kFontPoints = "12";
// For the terminals that draw through fontconfig but have no smoothing option of their own.
const HomeFile kNoSmoothing = {
    ".config/fontconfig/fonts.conf",
    "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
    "<fontconfig>\n  <match target=\"font\">\n"
    "    <edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>\n"
    "  </match>\n</fontconfig>\n"};
// mlterm looks its fonts up by character set; UTF-8 text is all ISO 10646.
const HomeFile kMltermFont = {".mlterm/aafont", "ISO10646_UCS4_1=" + kFont + "\n"};

const std::vector<std::string> kXterm100x40 = {"xterm",  "-fa", kFontPattern, "-geometry",
                                               "100x40", "-e",  "sh"};
const std::vector<std::string> kXterm80x24 = {"xterm", "-fa", kFontPattern, "-e", "sh"};
// Qt's font string: family, no point size, the pixels, then style hint, weight and flags.
const std::vector<std::string> kKonsole100x40 = {
    "konsole",
    "--separate",
    "--nofork",
    "-p",
    "TerminalColumns=100",
    "-p",
    "TerminalRows=40",
    "-p",
    "Font=" + kFont + ",-1," + kFontPixels + ",5,50,0,0,0,0,0",
    "-p",
    "AntiAliasFonts=false",
    "-e",
    "sh"};

// Each terminal at 100x40, the 80x24 xterm as it opens by default.
const std::vector<TerminalCase> kTerminals = {
    {"xterm", "xterm", "xterm", kXterm100x40, Multiplexer::None, TextColours::ExactVga},
    {"xfce4_terminal",
     "xfce4-terminal",
     "xfce4-terminal",
     {"xfce4-terminal", "--disable-server", "--font=" + kFont + " " + kFontPixels + "px",
      "--geometry=100x40", "-x", "sh"},
     Multiplexer::None,
     TextColours::ExactVga,
     "auto",
     false,
     Desktop::X,
     {kNoSmoothing}},
    // kitty always smooths.
    {"kitty",
     "kitty",
     "kitty",
     {"kitty", "--config", "NONE", "-o", "font_family=" + kFont, "-o",
      std::string("font_size=") + kFontPoints, "-o", "initial_window_width=100c", "-o",
      "initial_window_height=40c", "-o", "remember_window_size=no", "sh"},
     Multiplexer::None,
     TextColours::ExactVga,
     "auto",
     true},
    {"alacritty",
     "alacritty",
     "alacritty",
     {"alacritty", "--config-file", "/dev/null", "-o", "font.normal.family=" + kFont, "-o",
      std::string("font.size=") + kFontPoints, "-o", "window.dimensions.columns=100", "-o",
      "window.dimensions.lines=40", "-e", "sh"},
     Multiplexer::None,
     TextColours::ExactVga,
     "auto",
     false,
     Desktop::X,
     {kNoSmoothing}},
    {"st",
     "st",
     "stterm",
     {"st", "-f", kFontPattern, "-g", "100x40", "-e", "sh"},
     Multiplexer::None,
     TextColours::ExactVga},
    {"urxvt",
     "urxvt",
     "rxvt-unicode",
     {"urxvt", "-fn", std::string("xft:") + kFontPattern, "-geometry", "100x40", "-e", "sh"},
     Multiplexer::None,
     TextColours::ExactVga},
    {"mlterm",
     "mlterm",
     "mlterm",
     {"mlterm", "--fontsize=" + kFontPixels, "--aa=false", "-g", "100x40", "-e", "sh"},
     Multiplexer::None,
     TextColours::ExactVga,
     "auto",
     true,
     Desktop::X,
     {kMltermFont}},
    {"konsole", "konsole", "konsole", kKonsole100x40, Multiplexer::None, TextColours::ExactVga,
     "auto", true},
    {"konsole_sixel", "konsole", "konsole", kKonsole100x40, Multiplexer::None,
     TextColours::ExactVga, "sixel", true},
    {"konsole_kitty", "konsole", "konsole", kKonsole100x40, Multiplexer::None,
     TextColours::ExactVga, "kitty", true},
    {"xterm_vt340",
     "xterm",
     "xterm",
     {"xterm", "-fa", kFontPattern, "-ti", "vt340", "-geometry", "100x40", "-e", "sh"},
     Multiplexer::None,
     TextColours::ExactVga,
     "auto",
     true},
    {"tmux_in_xterm", "tmux", "tmux", kXterm100x40, Multiplexer::Tmux, TextColours::ExactVga},
    {"screen_in_xterm", "screen", "screen", kXterm100x40, Multiplexer::Screen,
     TextColours::Nearest16},
    {"xterm_80x24", "xterm", "xterm", kXterm80x24, Multiplexer::None, TextColours::ExactVga},
    // tmux's status line leaves an 80x23 pane.
    {"tmux_in_xterm_80x24", "tmux", "tmux", kXterm80x24, Multiplexer::Tmux, TextColours::ExactVga},
    // Wayland only.
    {"foot",
     "foot",
     "foot",
     {"foot", "--config=/dev/null", std::string("--font=") + kFontPattern,
      "--window-size-chars=100x40", "sh"},
     Multiplexer::None,
     TextColours::ExactVga,
     "auto",
     true,
     Desktop::Wayland},
};

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A process of the test's own in a process group of its own, ended with the test.
// A helper or terminal of the run, from `env` alone, in a group of its own that is ended
// with the test.
std::unique_ptr<ChildProcess> start_process(const std::vector<std::string>& args,
                                            const std::vector<std::string>& env) {
  ChildOptions options;
  options.env = env;
  options.empty_environment = true;
  return std::make_unique<ChildProcess>(args[0],
                                        std::vector<std::string>(args.begin() + 1, args.end()),
                                        std::filesystem::current_path(), options);
}

// The terminal's environment: nothing of the user's, so no configuration of theirs applies;
// `desktop` says how to reach the display, and the runtime directory, as "NAME=value".
std::vector<std::string> terminal_environment(const std::filesystem::path& run,
                                              const std::vector<std::string>& desktop) {
  std::vector<std::string> env = {
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
      "HOME=" + (run / "home").string(),
      "SCREENDIR=" + (run / "screen").string(),
      "LANG=C.UTF-8",
      "LIBGL_ALWAYS_SOFTWARE=1",  // kitty and alacritty need OpenGL: Mesa's renderer
  };
  env.insert(env.end(), desktop.begin(), desktop.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var = *e;
    if (var.starts_with("ASAN_") || var.starts_with("UBSAN_") || var.starts_with("LSAN_")) {
      env.emplace_back(var);
    }
  }
  return env;
}

// The run's directory: a copy of the data, the scripts the terminal runs, and the files they
// leave: the replies before and after, the exit code, and "done" at the end.
// Reads what waits on the tty after the program, as a shell's line editor would, until it
// has been quiet for 0.3 s.
constexpr std::string_view kReadLeftover = "stty -icanon min 0 time 3\ncat > ";
// Then takes the key the test types after the exit, unechoed: the terminal still runs and
// passes keys on.
constexpr std::string_view kReadOneKey = "stty -echo min 1 time 0\n";

// Bytes as text a failure can show: control bytes as \xNN.
std::string visible(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    }
  }
  return out;
}

struct RunFiles {
  explicit RunFiles(const TempDir& dir) : run(dir.path()) {}
  std::filesystem::path run;
  std::filesystem::path data() const { return run / "data"; }
  std::filesystem::path ready() const { return run / "ready"; }
  std::filesystem::path go() const { return run / "go"; }
  std::filesystem::path exit_code() const { return run / "exit.code"; }
  // What the shell would have read after the program: the terminal's late answers.
  std::filesystem::path leftover() const { return run / "leftover"; }
  std::filesystem::path stderr_file() const { return run / "program.stderr"; }
  std::filesystem::path before() const { return run / "before.replies"; }
  std::filesystem::path after() const { return run / "after.replies"; }
  std::filesystem::path done() const { return run / "done"; }
  std::filesystem::path typed() const { return run / "typed"; }  // the key typed after the exit
  std::filesystem::path leave() const { return run / "leave"; }  // the test has seen the end
  std::filesystem::path outer_script() const { return run / "outer.sh"; }
  std::filesystem::path tmux_socket() const { return run / "tmux.sock"; }
};

std::string launch_command(Multiplexer multiplexer, const RunFiles& f) {
  std::string inner = "sh " + quoted(f.run / "inner.sh");
  switch (multiplexer) {
    case Multiplexer::None:
      return inner;
    case Multiplexer::Tmux:
      return "tmux -S " + quoted(f.tmux_socket()) + " -f /dev/null new-session \"" + inner + "\"";
    case Multiplexer::Screen:
      return "screen -c " + quoted(f.run / "screenrc") + " " + inner;
  }
  return inner;
}

// `program` is the options program or the saver, both given the case's --graphics.
void prepare_run(const RunFiles& f, Multiplexer multiplexer, const std::filesystem::path& program,
                 const std::string& graphics) {
  namespace fs = std::filesystem;
  // The build's help file and pictures, and the starter options: not the options saved
  // there, whose password would keep the menu shut.
  fs::create_directory(f.data());
  for (const fs::directory_entry& e :
       fs::directory_iterator(QUIVEOPT_BINARY_DIR "/quiveopt-data")) {
    if (e.path().filename() != "QUIVELON.OPT") fs::copy(e.path(), f.data() / e.path().filename());
  }
  const std::string data = f.data().string();
  const char* const starter[] = {"quivepic", "starter-options", data.c_str()};
  ASSERT_EQ(run_quivepic(3, starter), 0);
  for (const char* dir : {"home", "xdg", "screen"}) {
    fs::create_directory(f.run / dir);
    chmod((f.run / dir).c_str(), 0700);  // screen and the runtime directory insist
  }
  // Without altscreen, screen keeps what any full-screen program showed after it ends.
  write_file(f.run / "screenrc", "startup_message off\nautodetach off\naltscreen on\n");
  // The program starts once the test has seen the idle terminal, painted: a line of text
  // shows that it is (a window just mapped is one flat colour, and may stay so a while).
  write_file(f.run / "inner.sh",
             "cd " + quoted(f.data()) + " || exit 1\necho idle\n: > " + quoted(f.ready()) +
                 "\nwhile [ ! -e " + quoted(f.go()) + " ]; do sleep 0.02; done\n" +
                 quoted(program) + " --graphics=" + graphics + " 2> " + quoted(f.stderr_file()) +
                 "\ncode=$?\n" + std::string(kReadLeftover) + quoted(f.leftover()) + "\n" +
                 std::string(kReadOneKey) + "echo $code > " + quoted(f.exit_code()) +
                 "\nhead -c 1 > " + quoted(f.typed()) + ".part && mv " + quoted(f.typed()) +
                 ".part " + quoted(f.typed()) + "\nstty icanon echo\nwhile [ ! -e " +
                 quoted(f.leave()) + " ]; do sleep 0.02; done\n");
  const std::string dump = quoted(QUIVEOPT_COLOUR_TABLE_DUMP);
  write_file(f.outer_script(), dump + " " + quoted(f.before()) + "\n" +
                                   launch_command(multiplexer, f) + "\n" + dump + " " +
                                   quoted(f.after()) + "\n: > " + quoted(f.done()) + "\n");
}

// Runs a helper program (tmux) to its end; its output, none when it failed.
std::optional<std::string> run_client(const std::vector<std::string>& args) {
  const ChildExit done = start_process(args, {"PATH=" + std::string(std::getenv("PATH"))})->wait();
  if (done.status != 0) return std::nullopt;
  return done.out;
}

class Session {
 public:
  // `finished` is the file the terminal's script leaves when the program has ended; the
  // screenshots go into a folder named `evidence`.
  Session(const std::string& evidence, std::unique_ptr<TerminalScreen> screen,
          std::filesystem::path finished)
      : screen_(std::move(screen)), finished_(std::move(finished)) {
    evidence_ =
        std::filesystem::path(QUIVEOPT_BINARY_DIR) / "Testing" / "terminal-matrix" / evidence;
    std::filesystem::remove_all(evidence_);
    std::filesystem::create_directories(evidence_);
  }

  const TerminalScreen& screen() const { return *screen_; }

  // Polls screenshots until `wanted` holds for one, keeping it as NAME.png; on timeout, or
  // once the program has ended, keeps the last as NAME-timeout.png. The last screenshot is
  // `last()` either way.
  std::optional<Image> wait_for(const std::string& name, Clock::duration deadline,
                                const std::function<bool(const Image&)>& wanted) {
    const auto end = Clock::now() + deadline;
    do {
      std::optional<Image> shot = screen_->grab_terminal();
      if (shot) {
        previous_ = std::move(last_);
        last_ = std::move(*shot);
        if (wanted(*last_)) {
          keep(*last_, name);
          return last_;
        }
      }
      std::this_thread::sleep_for(kPollInterval);
    } while (Clock::now() < end && !std::filesystem::exists(finished_));
    if (last_) keep(*last_, name + "-timeout");
    return std::nullopt;
  }

  // Whether the newest screenshot is the one before it, give or take a cursor.
  bool still() const {
    return previous_ && last_ && changed_fraction(*previous_, *last_) <= kStillFraction;
  }

  const std::optional<Image>& last() const { return last_; }

  bool type(const std::string& keysym) { return screen_->type(keysym); }

  std::string where() const { return "screenshots in " + evidence_.string(); }

 private:
  void keep(const Image& image, const std::string& name) const {
    write_png(image, (evidence_ / (name + ".png")).string());
  }

  std::unique_ptr<TerminalScreen> screen_;
  std::filesystem::path finished_;
  std::filesystem::path evidence_;
  std::optional<Image> previous_, last_;
};

bool wait_for_file(const std::filesystem::path& path, Clock::duration deadline) {
  const auto end = Clock::now() + deadline;
  while (!std::filesystem::exists(path)) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

// The code the program ended with, as the shell wrote it; empty while it runs.
std::string exit_code(const RunFiles& f) {
  std::string code = read_file(f.exit_code());
  if (code.ends_with('\n')) code.pop_back();
  return code;
}

// What the program left behind, for a failure's message.
std::string program_outcome(const RunFiles& f) {
  const std::string code = exit_code(f);
  std::string out = "exit code: " + (code.empty() ? "none (still running)" : code);
  const std::string err = read_file(f.stderr_file());
  if (!err.empty()) out += "; its standard error: " + err;
  return out;
}

// A run of the options program in the case's terminal, brought as far as its menu.
class TerminalMatrix : public ::testing::TestWithParam<TerminalCase> {
 protected:
  TerminalMatrix() : f(dir) {}

  // Starts the terminal and, once it shows its idle shell, `program` in it. Skips (or fails)
  // where the terminal is missing. The screenshots go into a folder named for the terminal
  // and `evidence`; `adjust` changes the run's files before the terminal starts.
  void start_program(const std::filesystem::path& program, const std::string& evidence,
                     const std::function<void(const RunFiles&)>& adjust) {
    const TerminalCase& t = GetParam();
    std::vector<std::pair<std::string, std::string>> needed = {{t.command[0], t.package},
                                                               {t.binary, t.package}};
    if (t.desktop == Desktop::X) {
      needed.insert(needed.end(), {{"Xvfb", "xvfb"}, {"xdotool", "xdotool"}});
    } else {
      needed.insert(needed.end(),
                    {{"sway", "sway"}, {"swaymsg", "sway"}, {"grim", "grim"}, {"wtype", "wtype"}});
    }
    if (const std::optional<std::string> gap = first_missing(needed)) {
      if (terminals_required()) FAIL() << *gap;
      GTEST_SKIP() << *gap;
    }
    std::vector<std::string> desktop;
    std::unique_ptr<TerminalScreen> screen;
    ASSERT_NO_FATAL_FAILURE(open_desktop(t.desktop, desktop, screen));
    ASSERT_NO_FATAL_FAILURE(prepare_run(f, t.multiplexer, program, t.graphics));
    for (const HomeFile& file : t.config) {
      const std::filesystem::path path = f.run / "home" / file.path;
      std::filesystem::create_directories(path.parent_path());
      write_file(path, file.text);
    }
    if (adjust) adjust(f);
    std::vector<std::string> command = t.command;
    command.push_back(f.outer_script().string());
    terminal = start_process(command, terminal_environment(f.run, desktop));
    session.emplace(t.name + evidence, std::move(screen), f.done());
    Session& s = *session;

    ASSERT_TRUE(wait_for_file(f.ready(), kStateDeadline))
        << "the terminal did not run its script; " << s.where();
    idle = s.wait_for("0-idle", kStateDeadline,
                      [&](const Image& i) { return s.still() && distinct_rows(i) > 0; });
    ASSERT_TRUE(idle) << "the terminal's window never settled; " << s.where();
    if (t.multiplexer == Multiplexer::Tmux) {
      const std::optional<std::string> title = pane_title();
      ASSERT_TRUE(title) << "tmux did not say the pane's title";
      title_before = *title;
    }
    write_file(f.go(), "");
  }

  // The options program in the case's terminal, brought as far as its menu.
  void start_to_menu(const std::string& evidence = "",
                     const std::function<void(const RunFiles&)>& adjust = {}) {
    ASSERT_NO_FATAL_FAILURE(start_program(QUIVEOPT_PROGRAM, evidence, adjust));
    if (IsSkipped()) return;
    Session& s = *session;

    // The password prompt: a new line of whitish text (its exact colour is not the point
    // here) on the program's black screen.
    const std::optional<Image> prompt = s.wait_for("1-prompt", kStateDeadline, [&](const Image& i) {
      const auto white = shown(15), black = shown(0);
      return white && black && s.still() &&
             new_text_span(*idle, i, *white, *black, kPromptTolerance) >= kPromptSpan &&
             count_colour(i, *black) * 3 >= i.pixels.size();
    });
    ASSERT_TRUE(prompt) << "no password prompt in white on black; the screen showed "
                        << (s.last() ? describe_colours(*s.last(), 6) : "no window") << "; "
                        << program_outcome(f) << "; " << s.where();

    ASSERT_TRUE(s.type("Return"));
    menu = s.wait_for("2-menu", kStateDeadline, [&](const Image& i) {
      return s.still() && changed_fraction(*prompt, i) >= kMenuFromPromptFraction;
    });
    ASSERT_TRUE(menu) << "no menu after Enter at the password prompt; " << program_outcome(f)
                      << "; " << s.where();
  }

  // The picture first shown as `first` rolls, in pixels where the terminal shows them; the
  // screenshot that shows it is kept as `name`.
  void expect_rolling_picture(const Image& first, const std::string& name) {
    Session& s = *session;
    int steps = 0;
    s.wait_for(name, kRollDeadline, [&, last = first](const Image& i) mutable {
      if (changed_fraction(last, i) >= kRollStepFraction) ++steps;
      last = i;
      return steps >= kRollStepsWanted;
    });
    EXPECT_GE(steps, kRollStepsWanted)
        << "the picture's colours do not roll: " << steps << " screenshots changed by "
        << kRollStepFraction * 100 << "% or more in " << kRollDeadline.count() << " s; "
        << s.where();
    if (GetParam().pixels && s.last()) {
      EXPECT_GE(distinct_rows(*s.last()), kPixelRowsWanted)
          << "the picture shows no more detail than half blocks; " << s.where();
    }
  }

  // After the program's exit on `keys`: its exit status 0, nothing left for the shell, the
  // screen and (in tmux) the pane's title as before it, the terminal still there and taking
  // keys, and its colour table as before.
  void expect_clean_exit(const std::string& keys) {
    const TerminalCase& t = GetParam();
    Session& s = *session;
    ASSERT_TRUE(wait_for_file(f.exit_code(), kExitDeadline))
        << "the program did not end after " << keys << "; " << program_outcome(f) << "; "
        << terminal_outcome() << "; " << s.where();
    EXPECT_EQ(exit_code(f), "0") << program_outcome(f);
    EXPECT_EQ(visible(read_file(f.leftover())), "") << "the terminal's answers were left on the "
                                                       "shell's command line";
    // Back on the screen the program started from, nothing of its picture left.
    const std::optional<Image> gone =
        s.wait_for("6-after-exit", kStateDeadline, [&](const Image& i) {
          return s.still() && changed_fraction(*idle, i) <= kSameMenuFraction;
        });
    EXPECT_TRUE(gone) << "the screen after the exit is not the one before the program: "
                      << (s.last() ? changed_fraction(*idle, *s.last()) * 100 : 100.0)
                      << "% of the window differs; " << s.where();
    if (t.multiplexer == Multiplexer::Tmux) {
      const std::string title = pane_title().value_or("(tmux did not say)");
      EXPECT_TRUE(title == title_before)
          << "the program left its pane another title: " << visible(title.substr(0, 80)) << " (was "
          << visible(title_before) << ")";
    }
    // The terminal outlived the exit: it still takes a key and hands it to the shell.
    ASSERT_TRUE(s.type("a"));
    ASSERT_TRUE(wait_for_file(f.typed(), kExitDeadline))
        << "the terminal took no key after the exit; " << terminal_outcome() << "; " << s.where();
    EXPECT_EQ(visible(read_file(f.typed())), "a");
    EXPECT_TRUE(s.screen().grab_terminal()) << "the terminal's window is gone after the exit";
    write_file(f.leave(), "");
    ASSERT_TRUE(wait_for_file(f.done(), kExitDeadline))
        << "the terminal's script did not end; " << s.where();

    const ColourTable before = table();
    const ColourTable after = parse_colour_replies(read_file(f.after()));
    // Every terminal here (the outer xterm for tmux and screen) reports its whole table.
    EXPECT_EQ(before.size(), 256u) << "the terminal reported only part of its colour table";
    const std::vector<std::string> changed = table_differences(before, after);
    std::ostringstream list;
    for (std::size_t i = 0; i < changed.size() && i < kDifferencesShown; ++i)
      list << "\n  " << changed[i];
    EXPECT_TRUE(changed.empty()) << changed.size()
                                 << " colour table entries not restored:" << list.str();
  }

  // Starts the case's display server: the variables that reach it, and its screen.
  void open_desktop(Desktop kind, std::vector<std::string>& variables,
                    std::unique_ptr<TerminalScreen>& screen) {
    if (kind == Desktop::Wayland) {
      sway.emplace();
      ASSERT_TRUE(sway->running()) << sway->failure();
      variables = sway->client_environment();
      screen = std::make_unique<WaylandScreen>(*sway);
      return;
    }
    server.emplace(*find_in_path("Xvfb"), XvfbOptions{.screen = "1280x1024x24"});
    ASSERT_FALSE(server->display().empty()) << "no Xvfb display free in :50 to :79";
    variables = {"DISPLAY=" + server->display(), "XDG_RUNTIME_DIR=" + (f.run / "xdg").string()};
    screen = std::make_unique<XScreen>(server->display());
    ASSERT_TRUE(screen->is_open()) << "cannot open " << server->display();
  }

  // Whether the terminal still runs, for a failure's message: one that crashed takes the
  // program's shell with it.
  std::string terminal_outcome() {
    if (terminal->running()) return "the terminal still runs";
    const ChildExit e = terminal->wait();
    std::string out = "the terminal ended with status " + std::to_string(e.status) + ", signal " +
                      std::to_string(e.signal);
    if (!e.err.empty()) {
      out += "; its standard error ends: " +
             e.err.substr(e.err.size() - std::min<std::size_t>(e.err.size(), kErrorTailShown));
    }
    return out;
  }

  // The title tmux shows for the program's pane.
  std::optional<std::string> pane_title() const {
    return run_client(
        {"tmux", "-S", f.tmux_socket().string(), "display-message", "-p", "#{pane_title}"});
  }

  void TearDown() override {
    if (GetParam().multiplexer == Multiplexer::Tmux) {
      run_client({"sh", "-c", "tmux -S " + quoted(f.tmux_socket()) + " kill-server 2>/dev/null"});
    }
  }

  // The table the menu's colours are looked up in, where they are not exact.
  ColourTable table() const { return parse_colour_replies(read_file(f.before())); }
  std::optional<Rgb8> shown(int vga) const {
    return shown_text_colour(vga, GetParam().text, table());
  }

  std::optional<XvfbServer> server;
  std::optional<SwaySession> sway;
  TempDir dir;
  const RunFiles f;
  std::unique_ptr<ChildProcess> terminal;
  std::optional<Session> session;
  std::optional<Image> idle, menu;
  std::string title_before;  // the pane's, in tmux
};

TEST_P(TerminalMatrix, MenuPreviewRollsEscExitRestoresColourTable) {
  ASSERT_NO_FATAL_FAILURE(start_to_menu());
  if (IsSkipped()) return;
  Session& s = *session;
  for (const std::uint8_t vga : {HEADING_COLOR, INPUT_COLOR, TEXT_COLOR}) {
    const std::optional<Rgb8> want = shown(vga);
    ASSERT_TRUE(want) << "the terminal did not report the entry for VGA colour " << int{vga};
    EXPECT_GE(count_colour(*menu, *want), kMinTextPixels)
        << "the menu lacks VGA text colour " << int{vga} << " as " << hex_colour(*want)
        << "; it showed " << describe_colours(*menu, 8) << "; " << s.where();
  }

  ASSERT_TRUE(s.type("7"));
  ASSERT_TRUE(s.type("Return"));
  const std::optional<Image> preview = s.wait_for("3-preview", kStateDeadline, [&](const Image& i) {
    return changed_fraction(*menu, i) >= kPreviewFromMenuFraction;
  });
  ASSERT_TRUE(preview) << "no preview after 7 Enter; " << program_outcome(f) << "; " << s.where();
  expect_rolling_picture(*preview, "4-preview-rolled");

  ASSERT_TRUE(s.type("Escape"));
  const std::optional<Image> back = s.wait_for("5-menu-again", kStateDeadline, [&](const Image& i) {
    return changed_fraction(*menu, i) <= kSameMenuFraction;
  });
  // Not fatal: 9 Enter still ends the program from a menu that looks different.
  EXPECT_TRUE(back) << "the menu did not come back as it was after Esc: "
                    << (s.last() ? changed_fraction(*menu, *s.last()) * 100 : 100.0)
                    << "% of the window differs; it showed "
                    << (s.last() ? describe_colours(*s.last(), 6) : "") << "; "
                    << program_outcome(f) << "; " << s.where();

  ASSERT_TRUE(s.type("9"));
  ASSERT_TRUE(s.type("Return"));
  ASSERT_NO_FATAL_FAILURE(expect_clean_exit("9 Enter"));
}

// The saver in each terminal: its picture rolls until a key ends it, and it leaves the
// terminal as it found it.
TEST_P(TerminalMatrix, SaverRollsUntilAKeyAndLeavesTheTerminalAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start_program(QUIVELON_PROGRAM, "-saver", {}));
  if (IsSkipped()) return;
  Session& s = *session;
  const std::optional<Image> picture = s.wait_for("1-saver", kStateDeadline, [&](const Image& i) {
    return changed_fraction(*idle, i) >= kPreviewFromMenuFraction;
  });
  ASSERT_TRUE(picture) << "the saver showed no picture; " << program_outcome(f) << "; "
                       << s.where();
  expect_rolling_picture(*picture, "2-saver-rolled");
  ASSERT_TRUE(s.type("space"));
  ASSERT_NO_FATAL_FAILURE(expect_clean_exit("a key"));
}

// --print-terminal in each terminal, its report into a file: the terminal as it was after.
TEST_P(TerminalMatrix, PrintTerminalReportsAndLeavesTheTerminalAsItWas) {
  const std::filesystem::path print = f.run / "print-terminal.sh";
  write_file(print, "#!/bin/sh\nexec " + quoted(QUIVEOPT_PROGRAM) + " --print-terminal \"$@\" > " +
                        quoted(f.run / "report") + "\n");
  std::filesystem::permissions(
      print, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec);
  ASSERT_NO_FATAL_FAILURE(start_program(print, "-print", {}));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(expect_clean_exit("its report"));
  const std::string report = read_file(f.run / "report");
  EXPECT_TRUE(report.starts_with("term: ")) << visible(report);
  const TerminalCase& t = GetParam();
  if (std::string_view(t.graphics) != "auto") {
    EXPECT_NE(report.find("\ngraphics: " + std::string(t.graphics) + " (--graphics)\n"),
              std::string::npos)
        << visible(report);
  } else if (t.pixels) {
    EXPECT_EQ(report.find("\npixels: none\n"), std::string::npos) << visible(report);
  }
  EXPECT_NE(report.find("\ngraphics: "), std::string::npos) << visible(report);
}

// The cases that show the preview in pixels.
class PixelTerminal : public TerminalMatrix {};

// A step every 32.76 s: the preview keeps its first colours while it is looked at.
constexpr std::uint16_t kHeldSpeed = 3276;
// Sixel registers are whole percents: a terminal turning them back into 8 bits by
// truncating lands up to 2 below the DAC's colour.
constexpr int kSixelTolerance = 2;

// The starter options the run was given, at that speed.
void hold_the_first_step(const RunFiles& f) {
  OPT_RECORD_LAYOUT options = starter_record();
  options.OPT_SPEED = kHeldSpeed;
  write_file(f.data() / "QUIVELON.OPT", record_bytes(options));
}

// The preview's frame as the same keys leave it headless, in the run's data.
std::optional<Image> headless_preview(const RunFiles& f) {
  const std::filesystem::path shot = f.run / "headless-preview.png";
  const ChildExit run =
      run_child(QUIVEOPT_PROGRAM,
                {"--headless", "--keys", "\\r7\\r", "--screenshot", shot.string()}, f.data());
  const PngFile png = read_png(shot.string());
  if (run.status != 0 || !png.ok) return std::nullopt;
  return Image{static_cast<int>(png.width), static_cast<int>(png.height), pixel_colours(png)};
}

// Each pixel terminal shows the preview's frame pixel for pixel, the colour bar's
// single-pixel entries included.
TEST_P(PixelTerminal, ThePreviewIsTheFrameScaledPixelForPixel) {
  ASSERT_NO_FATAL_FAILURE(start_to_menu("-exact", hold_the_first_step));
  if (IsSkipped()) return;
  Session& s = *session;
  const std::optional<Image> frame = headless_preview(f);
  ASSERT_TRUE(frame) << "the headless run gave no screenshot";
  ASSERT_TRUE(s.type("7"));
  ASSERT_TRUE(s.type("Return"));
  // Until it shows: konsole lays its size over the window for a while.
  const std::optional<Image> preview = s.wait_for("3-preview", kStateDeadline, [&](const Image& i) {
    return find_scaled_frame(i, *frame, kSixelTolerance).has_value();
  });
  EXPECT_TRUE(preview) << "the window does not show the preview's frame scaled by a whole "
                          "number, every pixel within "
                       << kSixelTolerance << " of its colour; " << program_outcome(f) << "; "
                       << s.where();
}

std::string case_name(const ::testing::TestParamInfo<TerminalCase>& info) {
  return info.param.name;
}

std::vector<TerminalCase> pixel_cases() {
  std::vector<TerminalCase> cases;
  std::copy_if(kTerminals.begin(), kTerminals.end(), std::back_inserter(cases),
               [](const TerminalCase& t) { return t.pixels; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMatrix, ::testing::ValuesIn(kTerminals), case_name);
INSTANTIATE_TEST_SUITE_P(Terminals, PixelTerminal, ::testing::ValuesIn(pixel_cases()), case_name);

}  // namespace
}  // namespace matrix

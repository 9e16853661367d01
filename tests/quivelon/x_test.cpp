// The saver on a real X server, Xvfb: on the root window, in a screen-saver daemon's
// window, in a window of its own; SIGTERM ends the X modes with 0, the first of many end
// signals decides, and X's failures are one line of the saver's own.

#ifdef QUIVEOPT_HAVE_WINDOW

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/saver_run.h"
#include "tests/quivelon/x_display.h"
#include "tests/quivelon/xml_reader.h"
#include "tests/support/child_process.h"
#include "tests/support/process_info.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr auto kDeadline = milliseconds(5000);
// Where the picture shows on the root, drawn on it or full screen.
const Area kCentre{160, 120, 320, 240};

// Nothing here is ours to leak-check: SDL's X11 path keeps system libraries' memory.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

class XSession : public testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> xvfb = find_in_path("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    XvfbOptions options;
    options.screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    server_.emplace(*xvfb, options);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    x_.emplace(server_->display());
    folder_.write("QUIVELON.OPT", record_bytes(record(5, 3, 1, 1)));
    folder_.write(picture_name(5), shipped_file(picture_name(5)));
  }
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                      std::vector<std::string> env = {}) {
    env.push_back("DISPLAY=" + server_->display());
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back(kNoLeakCheck);
    return std::make_unique<ChildProcess>(kSaver, args, folder_.str(), env);
  }

  XWindowId root() const { return x_->root(); }
  std::vector<unsigned long> grab(XWindowId w, const Area& a) { return x_->grab(w, a); }

  static std::size_t distinct_colours(const std::vector<unsigned long>& pixels) {
    std::vector<unsigned long> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());
    return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  }

  // Waits until `a` of `w` shows a picture: many colours.
  bool wait_for_picture(XWindowId w, const Area& a, milliseconds limit = kDeadline) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (distinct_colours(grab(w, a)) > 20) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }

  // The picture shows in `a` of `w` and its colours roll: judged on the grab that ended the
  // wait, as a later one may show the colours of the first again.
  void expect_rolling_picture(XWindowId w, const Area& a) {
    ASSERT_TRUE(wait_for_picture(w, a));
    const std::vector<unsigned long> first = grab(w, a);
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    std::vector<unsigned long> now = grab(w, a);
    while (now == first && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(50));
      now = grab(w, a);
    }
    EXPECT_NE(now, first);
  }

  // The saver as a daemon finds it: started, drawing. The root is cleared first, so the
  // picture seen is this saver's, not the one a saver before it left there.
  std::unique_ptr<ChildProcess> start_drawing(const std::vector<std::string>& args) {
    x_->clear(root());
    auto saver = start(args);
    EXPECT_TRUE(wait_for_picture(root(), kCentre)) << args[0];
    return saver;
  }

  static void expect_sigterm_ends_with_zero(ChildProcess& saver) {
    saver.signal(SIGTERM);
    const std::optional<ChildExit> r = saver.wait(kDeadline);
    ASSERT_TRUE(r) << "still running";
    EXPECT_EQ(r->signal, 0);
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(r->err, "");
  }

  std::optional<XvfbServer> server_;
  std::optional<XDisplay> x_;
  TempDir folder_;
};

TEST_F(XSession, RootDrawsOnTheRootWindowUntilSigterm) {
  for (const char* flag : {"--root", "-root"}) {
    SCOPED_TRACE(flag);
    // Cleared: the picture judged is this saver's, not the one the saver before it left.
    auto saver = start_drawing({flag});
    expect_rolling_picture(root(), kCentre);
    EXPECT_TRUE(saver->running());
    expect_sigterm_ends_with_zero(*saver);
  }
}

TEST_F(XSession, RootDrawsInTheDaemonsWindowWhenItIsNamed) {
  const Area place{100, 80, 400, 300};
  const XWindowId w = x_->make_window(place);
  const Area outside{0, 0, 90, 70};
  const std::vector<unsigned long> before = grab(root(), outside);
  auto saver = start({"-root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(w)});
  expect_rolling_picture(w, {50, 40, 300, 220});
  EXPECT_EQ(grab(root(), outside), before);  // nothing outside the daemon's window
  expect_sigterm_ends_with_zero(*saver);
}

TEST_F(XSession, WindowIdDrawsInThatWindow) {
  for (const bool hex : {true, false}) {
    const XWindowId w = x_->make_window({20, 20, 320, 240});
    char hex_id[32];
    std::snprintf(hex_id, sizeof hex_id, "0x%llx", static_cast<unsigned long long>(w));
    const std::vector<std::string> args =
        hex ? std::vector<std::string>{"-window-id", hex_id}
            : std::vector<std::string>{"--window-id", std::to_string(w)};
    SCOPED_TRACE(args[1]);
    auto saver = start(args);
    expect_rolling_picture(w, {40, 30, 240, 180});
    expect_sigterm_ends_with_zero(*saver);
  }
}

// XScreenSaver's settings show a hack's preview by its -root command with --window-id
// added: the window given decides, whatever XSCREENSAVER_WINDOW names, in either order.
TEST_F(XSession, RootWithAWindowIdDrawsInThatWindow) {
  const XWindowId named = x_->make_window({0, 0, 300, 220});
  const XWindowId given = x_->make_window({320, 240, 300, 220});
  const std::string id = std::to_string(given);
  for (const auto& args : {std::vector<std::string>{"-root", "--window-id", id},
                           std::vector<std::string>{"--window-id", id, "--root"}}) {
    SCOPED_TRACE(args[0]);
    x_->clear(named);
    const std::vector<unsigned long> before = grab(named, {0, 0, 300, 220});
    auto saver = start(args, {"XSCREENSAVER_WINDOW=" + std::to_string(named)});
    expect_rolling_picture(given, {40, 30, 220, 160});
    EXPECT_EQ(grab(named, {0, 0, 300, 220}), before);
    expect_sigterm_ends_with_zero(*saver);
  }
}

const fs::path kDescription = QUIVEOPT_SOURCE_DIR "/quivelon/xscreensaver.xml";

// The arguments of the command the saver's XScreenSaver description names.
std::vector<std::string> described_arguments() {
  const XmlElement description = read_xml_file(kDescription);
  const XmlElement* command = description.child("command");
  std::vector<std::string> args;
  std::istringstream words(command ? command->attribute("arg").value_or("") : "");
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

// The command the saver's XScreenSaver description names, as the daemon runs it (on the
// root here, where no XSCREENSAVER_WINDOW is set) and as its settings show a preview, with
// --window-id added.
TEST_F(XSession, TheXScreenSaverCommandDrawsUntilSigterm) {
  std::vector<std::string> args = described_arguments();
  ASSERT_FALSE(args.empty());
  auto saver = start(args);
  expect_rolling_picture(root(), kCentre);
  expect_sigterm_ends_with_zero(*saver);

  const XWindowId preview = x_->make_window({20, 20, 320, 240});
  args.insert(args.end(), {"--window-id", std::to_string(preview)});
  saver = start(args, {"XSCREENSAVER_WINDOW=" + std::to_string(preview)});
  expect_rolling_picture(preview, {40, 30, 240, 180});
  expect_sigterm_ends_with_zero(*saver);
}

// Runs `tool` with `args` until it ends; whether it ended with 0.
bool succeeds(const std::string& tool, const std::vector<std::string>& args, const fs::path& dir,
              const ChildOptions& options) {
  ChildProcess child(tool, args, dir, options);
  const std::optional<ChildExit> r = child.wait(kDeadline);
  return r && r->status == 0;
}

// As root, makes `dir` and all in it the unprivileged user's.
void hand_to_the_unprivileged_user(const fs::path& dir) {
  if (geteuid() != 0) return;
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
  }
}

// XScreenSaver's own daemon, told to blank, runs the saver by its description's command
// alone (the data folder the one found without -C) in its window, and ends it when it
// exits. The daemon runs as a user, never as root.
TEST_F(XSession, XScreenSaversDaemonRunsTheDescribedCommand) {
  const std::optional<std::string> daemon = find_in_path("xscreensaver");
  const std::optional<std::string> command_tool = find_in_path("xscreensaver-command");
  if (!daemon || !command_tool) GTEST_SKIP() << "no xscreensaver (Debian package xscreensaver)";
  if (!can_run_unprivileged()) GTEST_SKIP() << "root without setpriv, and the daemon refuses root";
  const XmlElement description = read_xml_file(kDescription);
  std::string line = description.attribute("name").value_or("");
  for (const std::string& arg : described_arguments()) line += " " + arg;
  TempDir home;  // the daemon's user's, with the saver's data folder in it
  const std::string settings = "mode: one\nselected: 0\nfade: False\nunfade: False\n";
  home.write(".xscreensaver", settings + "programs: " + line + "\n");
  const fs::path data = home.file("data");
  fs::create_directories(data / "quiveopt");
  fs::copy(folder_.path(), data / "quiveopt", fs::copy_options::recursive);
  hand_to_the_unprivileged_user(home.path());
  ChildOptions as_user;
  as_user.unprivileged = true;
  as_user.env = {"HOME=" + home.str(),
                 "XDG_DATA_HOME=" + data.string(),
                 "DISPLAY=" + server_->display(),
                 "PATH=" + fs::path(kSaver).parent_path().string() + ":/usr/bin:/bin",
                 "XSCREENSAVER_WINDOW",
                 kNoLeakCheck};
  if (!succeeds(kSaver, {"--version"}, home.path(), as_user)) {
    GTEST_SKIP() << "the built saver is not the daemon's user's to run";
  }
  x_->clear(root());
  ChildProcess xscreensaver(*daemon, {"--no-splash"}, home.path(), as_user);
  // The daemon takes the command once it is up.
  const auto until = std::chrono::steady_clock::now() + 4 * kDeadline;
  while (!succeeds(*command_tool, {"-activate"}, home.path(), as_user) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(100));
  }
  ASSERT_TRUE(wait_for_picture(root(), kCentre, 4 * kDeadline)) << "the daemon ran no saver";
  // The daemon's own note of a hack that failed has many colours too, but does not roll.
  expect_rolling_picture(root(), kCentre);
  EXPECT_TRUE(succeeds(*command_tool, {"-exit"}, home.path(), as_user));
  EXPECT_TRUE(xscreensaver.wait(kDeadline)) << "the daemon did not exit";
  const auto saver_ends = std::chrono::steady_clock::now() + kDeadline;
  while (!processes_on_display("quivelon", server_->display()).empty() &&
         std::chrono::steady_clock::now() < saver_ends) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(processes_on_display("quivelon", server_->display()).empty())
      << "the saver outlived the daemon";
}

// The X modes, and the saver full screen on X, draw through Xlib alone: their module is
// mapped, SDL2's is not.
TEST_F(XSession, TheXModesMapTheirModuleAndNoSdl) {
  for (const char* mode : {"--root", "--window-id", "--window"}) {
    SCOPED_TRACE(mode);
    const std::string flag = mode;
    // The daemon's window would hide the root: made only for its own case.
    const XWindowId w =
        flag == "--window-id" ? x_->make_window({0, 0, kScreenWidth, kScreenHeight}) : root();
    auto saver = flag == "--window-id" ? start({mode, std::to_string(w)}) : start({mode});
    ASSERT_TRUE(wait_for_picture(w, kCentre));
    const std::string maps = maps_of(saver->pid());
    EXPECT_NE(maps.find("quiveopt-x11.so"), std::string::npos);
    EXPECT_NE(maps.find("libX11"), std::string::npos);
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos);
    EXPECT_EQ(maps.find("quiveopt-window.so"), std::string::npos);
    saver->signal(SIGINT);  // the same status in every mode
    const std::optional<ChildExit> r = saver->wait(kDeadline);
    ASSERT_TRUE(r) << "still running";
    EXPECT_EQ(r->status, 128 + SIGINT) << r->err;
    if (flag == "--window-id") x_->destroy_window(w);
  }
}

TEST_F(XSession, AWindowIdThatIsNoWindowIdIsAUsageError) {
  for (const char* id : {"0", "0x", "12x", "-5", "0x1g"}) {
    const ChildExit r = run_child(kSaver, {"--window-id", id}, folder_.str());
    EXPECT_EQ(r.status, 2) << id;
  }
  const ChildExit r = run_child(kSaver, {"-root"}, folder_.str(), {"XSCREENSAVER_WINDOW=nonsense"});
  EXPECT_EQ(r.status, 2);
}

TEST_F(XSession, WindowCoversTheScreenAndAMouseMoveBeyondFivePixelsEndsIt) {
  auto saver = start({"--window"});
  expect_rolling_picture(root(), kCentre);  // full screen: the picture fills the middle
  x_->move_pointer(3, 2);
  x_->move_pointer(-1, 1);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(saver->running()) << "a move within five pixels ended it";
  x_->move_pointer(12, 0);
  const std::optional<ChildExit> r = saver->wait(kDeadline);
  ASSERT_TRUE(r) << "a move of twelve pixels did not end it";
  EXPECT_EQ(r->status, 0) << r->err;
}

TEST_F(XSession, AKeyOrAClickEndsTheWindowedSaver) {
  const std::optional<std::string> xdotool = find_in_path("xdotool");
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
  // Full screen through Xlib, and a window of its own through SDL2.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--window"}, std::vector<std::string>{"--window", "--windowed"}}) {
    for (const std::vector<std::string>& input :
         {std::vector<std::string>{"key", "x"}, std::vector<std::string>{"click", "1"}}) {
      SCOPED_TRACE(input[0] + " in " + args.back());
      auto saver = start_drawing(args);
      // Focus for the key; the pointer stays where it is, inside the window, for the click.
      run_child(*xdotool, {"search", "--sync", "--name", "QUIVELON", "windowfocus", "--sync"}, "/",
                {"DISPLAY=" + server_->display()});
      std::this_thread::sleep_for(milliseconds(200));
      ASSERT_TRUE(saver->running());
      run_child(*xdotool, input, "/", {"DISPLAY=" + server_->display()});
      const std::optional<ChildExit> r = saver->wait(kDeadline);
      ASSERT_TRUE(r) << "still running";
      EXPECT_EQ(r->status, 0) << r->err;
    }
  }
}

// A window manager's close button ends the saver as Ctrl-Break does, full screen or not.
TEST_F(XSession, ClosingTheWindowEndsTheSaverWith255) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--window"}, std::vector<std::string>{"--window", "--windowed"}}) {
    SCOPED_TRACE(args.back());
    auto saver = start_drawing(args);
    const XWindowId w = x_->find_window("QUIVELON");
    ASSERT_NE(w, 0u) << "no window titled QUIVELON";
    x_->ask_to_close(w);
    const std::optional<ChildExit> r = saver->wait(kDeadline);
    ASSERT_TRUE(r) << "still running";
    EXPECT_EQ(r->status, 255) << r->err;
  }
}

// Whether `signo` is still waiting in the process's shared queue, not yet taken by a thread.
bool pending(pid_t pid, int signo) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return ((mask >> (signo - 1)) & 1U) != 0;
  }
  return false;  // gone
}

// Signals pending together are taken lowest number first, whatever order they were sent
// in: the first is sent and taken before the rest follow, as from two senders.
void send_in_turn(const ChildProcess& saver, const std::vector<int>& signals) {
  saver.signal(signals.front());
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (pending(saver.pid(), signals.front()) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  for (std::size_t i = 1; i < signals.size(); ++i) saver.signal(signals[i]);
}

// 300 signals of the four kinds, `first` first.
std::vector<int> storm(int first) {
  constexpr int kKinds[] = {SIGHUP, SIGTERM, SIGQUIT, SIGINT, SIGTERM, SIGHUP, SIGINT};
  std::vector<int> signals{first};
  for (int i = 1; i < 300; ++i) signals.push_back(kKinds[(i * 5) % std::size(kKinds)]);
  return signals;
}

TEST_F(XSession, TheFirstEndSignalDecidesHowTheSaverEnds) {
  struct Case {
    const char* name;
    std::vector<int> signals;
  };
  const Case cases[] = {
      {"SIGTERM, SIGHUP", {SIGTERM, SIGHUP}}, {"SIGTERM, SIGINT", {SIGTERM, SIGINT}},
      {"SIGTERM twice", {SIGTERM, SIGTERM}},  {"SIGINT, SIGTERM", {SIGINT, SIGTERM}},
      {"storm after SIGHUP", storm(SIGHUP)},  {"storm after SIGTERM", storm(SIGTERM)},
  };
  for (const char* mode : {"--root", "--window"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + ", " + c.name);
      auto saver = start_drawing({mode});
      send_in_turn(*saver, c.signals);
      const std::optional<ChildExit> r = saver->wait(kDeadline);
      ASSERT_TRUE(r) << "still running";
      EXPECT_EQ(r->signal, 0) << "killed by a signal";
      const int first = c.signals.front();
      const bool hack = std::string(mode) == "--root";
      EXPECT_EQ(r->status, first == SIGTERM && hack ? 0 : 128 + first) << r->err;
      EXPECT_EQ(r->err, "");
    }
  }
}

// Two senders at the same moment: which one the saver takes first is the kernel's choice,
// but it ends with that one's status, never by a signal's default action.
TEST_F(XSession, TwoEndSignalsAtOnceEndItByOneOfThem) {
  for (const auto& [first, second] : {std::pair{SIGTERM, SIGHUP}, std::pair{SIGINT, SIGQUIT}}) {
    SCOPED_TRACE(std::to_string(first) + ", " + std::to_string(second));
    auto saver = start_drawing({"--window"});
    saver->signal(first);
    saver->signal(second);
    const std::optional<ChildExit> r = saver->wait(kDeadline);
    ASSERT_TRUE(r) << "still running";
    EXPECT_EQ(r->signal, 0) << "killed by a signal";
    EXPECT_TRUE(r->status == 128 + first || r->status == 128 + second) << r->status;
  }
}

// A server that takes nothing more, as a hung one: the end does not wait for it.
TEST_F(XSession, AHeldServerDoesNotHoldTheEnd) {
  auto saver = start_drawing({"--root"});
  server_->signal(SIGSTOP);
  saver->signal(SIGTERM);
  const std::optional<ChildExit> r = saver->wait(kDeadline);
  server_->signal(SIGCONT);
  ASSERT_TRUE(r) << "the saver waited for the server";
  EXPECT_EQ(r->signal, 0);
  EXPECT_EQ(r->status, 0) << r->err;
}

void expect_one_line_of_ours(const ChildExit& r, const std::string& says) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind("quivelon: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// A copy of the saver away from the modules built beside it: the X modes look for theirs
// and say which file is missing.
TEST_F(XSession, AMissingXModuleIsOneLine) {
  TempDir bin;
  const std::filesystem::path saver = bin.path() / "quivelon";
  std::filesystem::copy_file(kSaver, saver);
  const ChildExit r =
      run_child(saver.string(), {"--root"}, folder_.str(), {"DISPLAY=" + server_->display()});
  expect_one_line_of_ours(r, "cannot load the window: ");
  EXPECT_NE(r.err.find("quiveopt-x11.so is missing"), std::string::npos) << r.err;
}

TEST_F(XSession, AWindowIdOfNoWindowIsOneLine) {
  const XWindowId gone = x_->make_window({20, 20, 100, 100});
  x_->destroy_window(gone);
  const std::string id = std::to_string(gone);
  struct Case {
    const char* name;
    std::vector<std::string> args, env;
  };
  const Case cases[] = {{"--window-id", {"--window-id", id}, {}},
                        {"XSCREENSAVER_WINDOW", {"-root"}, {"XSCREENSAVER_WINDOW=" + id}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ChildExit> r = start(c.args, c.env)->wait(kDeadline);
    ASSERT_TRUE(r) << "still running";
    expect_one_line_of_ours(*r, "no window ");
  }
}

// A display number no server holds: no socket, no lock.
std::string absent_display() {
  for (int n = 200;; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
        !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
      return ":" + number;
    }
  }
}

TEST_F(XSession, ADisplayThatIsNotThereIsOneLineAndNoWaylandAttempt) {
  const std::string display = absent_display();
  for (const char* mode : {"--root", "--window"}) {
    SCOPED_TRACE(mode);
    // Without XDG_RUNTIME_DIR a Wayland attempt would say so on stderr.
    const ChildExit r = run_child(kSaver, {mode}, folder_.str(),
                                  {"DISPLAY=" + display, "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                   "XDG_RUNTIME_DIR", kNoLeakCheck});
    expect_one_line_of_ours(r, "cannot open the X display " + display);
  }
}

// A display's name, a driver's, a folder's reach stderr written out: an OSC that would
// retitle the terminal, and a newline that would start a line of its own, show as \xHH.
TEST(OutsideText, ReachesStderrWrittenOut) {
  TempDir folder;
  folder.write("QUIVELON.OPT", record_bytes(record(5, 3, 1, 1)));
  folder.write(picture_name(5), shipped_file(picture_name(5)));
  const std::string crafted = "\x1b]0;owned\x07\nx";
  const std::string shown = "\\x1B]0;owned\\x07\\x0Ax";
  const std::string options = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
  const std::vector<std::string> no_display{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                            "XDG_RUNTIME_DIR", kNoLeakCheck};
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string variable;  // set over no display at all
  };
  const Case cases[] = {
      {"DISPLAY, the saver on the root",
       kSaver,
       {"--root"},
       "DISPLAY=" + absent_display() + crafted},
      {"DISPLAY, the saver full screen", kSaver, {"--window"}, "DISPLAY=" + crafted},
      {"DISPLAY, the options program's window", options, {"--window"}, "DISPLAY=" + crafted},
      {"SDL_VIDEODRIVER, SDL's own words", options, {"--window"}, "SDL_VIDEODRIVER=" + crafted},
      {"a frames folder", options, {"--headless", "--keys=", "--frames", crafted}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = no_display;
    if (!c.variable.empty()) env.push_back(c.variable);
    std::vector<std::string> args{"-C", folder.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildExit r = run_child(c.program, args, folder.str(), env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
    // One line, and no control byte but its end.
    ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
    const std::string line = r.err.substr(0, r.err.size() - 1);
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
      const auto byte = static_cast<unsigned char>(ch);
      return byte < 0x20 || byte == 0x7F;
    })) << r.err;
  }
}

TEST_F(XSession, AWindowTakenAwayWhileDrawingEndsTheSaverQuietly) {
  const XWindowId w = x_->make_window({0, 0, kScreenWidth, kScreenHeight});
  auto saver = start({"--window-id", std::to_string(w)});
  ASSERT_TRUE(wait_for_picture(w, kCentre));
  x_->destroy_window(w);
  const std::optional<ChildExit> r = saver->wait(kDeadline);
  ASSERT_TRUE(r) << "still running";
  EXPECT_EQ(r->signal, 0);
  EXPECT_EQ(r->status, 0) << r->err;
  EXPECT_EQ(r->err, "");
}

TEST_F(XSession, ALostDisplayIsOneLine) {
  auto saver = start_drawing({"--root"});
  x_.reset();
  server_.reset();
  const std::optional<ChildExit> r = saver->wait(kDeadline);
  ASSERT_TRUE(r) << "still running";
  EXPECT_EQ(r->signal, 0);
  expect_one_line_of_ours(*r, "lost the connection to the X display");
}

}  // namespace

#endif  // QUIVEOPT_HAVE_WINDOW

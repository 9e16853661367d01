// The saver on a real X server, Xvfb: on the root window, in a screen-saver daemon's
// window, in a window of its own; SIGTERM ends the X modes with 0.

#ifdef QUIVEOPT_HAVE_WINDOW

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/saver_run.h"
#include "tests/quivelon/x_display.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

using std::chrono::milliseconds;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr auto kDeadline = milliseconds(5000);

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
  bool wait_for_picture(XWindowId w, const Area& a) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      if (distinct_colours(grab(w, a)) > 20) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }

  // The picture shows in `a` of `w` and its colours roll.
  void expect_rolling_picture(XWindowId w, const Area& a) {
    ASSERT_TRUE(wait_for_picture(w, a));
    const std::vector<unsigned long> first = grab(w, a);
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (grab(w, a) == first && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(50));
    }
    EXPECT_NE(grab(w, a), first);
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

const Area kCentre{160, 120, 320, 240};

TEST_F(XSession, RootDrawsOnTheRootWindowUntilSigterm) {
  for (const char* flag : {"--root", "-root"}) {
    SCOPED_TRACE(flag);
    auto saver = start({flag});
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
  for (const std::vector<std::string>& input :
       {std::vector<std::string>{"key", "x"}, std::vector<std::string>{"click", "1"}}) {
    SCOPED_TRACE(input[0]);
    auto saver = start({"--window", "--windowed"});
    ASSERT_TRUE(wait_for_picture(root(), kCentre));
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

}  // namespace

#endif  // QUIVEOPT_HAVE_WINDOW

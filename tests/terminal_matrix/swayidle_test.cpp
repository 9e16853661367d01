// The saver as swayidle's timeout command in a headless sway of its own, through SDL's
// Wayland driver (WAYLAND_DISPLAY set, DISPLAY not): full screen on the output, drawing its
// picture, and ended with exit status 0 by a key (wtype) or by a pointer move (a virtual
// pointer: the headless output has no input devices of its own).

#ifdef QUIVEOPT_VIRTUAL_POINTER

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/starter_record.h"
#include "tests/support/child_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/sway_session.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal_matrix/required_programs.h"
#include "tests/terminal_matrix/wayland_screen.h"

namespace matrix {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kOutputWidth = 800;
constexpr int kOutputHeight = 600;
// For a loaded machine and a sanitizer build; every wait ends as soon as its state shows.
constexpr auto kDeadline = 20s;
constexpr auto kPollInterval = 50ms;
// A key or a move may come before the saver has bound the device that wtype or the virtual
// pointer has just brought to the seat: then it is sent again after this.
constexpr auto kRetryAfter = 2s;
// The picture shows many colours; a black or a single-colour window shows one.
constexpr std::size_t kPictureColours = 20;
// The window's title, the stem of the saver's DOS name.
constexpr char kTitle[] = "QUIVELON";

// swayidle runs its command with /bin/sh; the paths come in the environment, quoted there.
constexpr char kIdleCommand[] =
    R"("$QUIVELON" -C "$SAVER_DIR" --window 2> "$SAVER_DIR/stderr";)"
    R"( echo $? > "$SAVER_DIR/status.new" && mv "$SAVER_DIR/status.new" "$SAVER_DIR/status")";

struct View {
  int fullscreen_mode = 0;
  int width = 0, height = 0;
};

// The saver's window in sway's tree, by its title.
void find_view(const nlohmann::json& node, std::optional<View>& found) {
  if (node.value("name", "") == kTitle && node.contains("app_id")) {
    const nlohmann::json& r = node["rect"];
    found = View{node.value("fullscreen_mode", 0), r["width"], r["height"]};
    return;
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children)) continue;
    for (const nlohmann::json& child : node[children]) find_view(child, found);
  }
}

std::size_t distinct_colours(const Image& image) {
  std::vector<std::uint32_t> colours;
  colours.reserve(image.pixels.size());
  for (const Rgb8& p : image.pixels) colours.push_back(p.r << 16 | p.g << 8 | p.b);
  std::sort(colours.begin(), colours.end());
  return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

class SaverUnderSwayidle : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<std::string> gap = first_missing({{"sway", "sway"},
                                                              {"swaymsg", "sway"},
                                                              {"swayidle", "swayidle"},
                                                              {"grim", "grim"},
                                                              {"wtype", "wtype"}})) {
      if (terminals_required()) FAIL() << *gap;
      GTEST_SKIP() << *gap;
    }
    sway_.emplace(std::to_string(kOutputWidth) + "x" + std::to_string(kOutputHeight));
    ASSERT_TRUE(sway_->running()) << sway_->failure();
    folder_.write("QUIVELON.OPT", record_bytes(starter_record()));
    std::filesystem::copy_file(
        std::filesystem::path(QUIVEOPT_BINARY_DIR) / "quiveopt-data" / "QUIV0001.PIC",
        folder_.file("QUIV0001.PIC"));
    std::vector<std::string> env = sway_->client_environment();
    env.insert(env.end(), {"DISPLAY", "QUIVELON=" QUIVELON_PROGRAM, "SAVER_DIR=" + folder_.str(),
                           // SDL keeps system libraries' memory: none of it is ours to check.
                           "ASAN_OPTIONS=detect_leaks=0"});
    // Idle after a second: the headless output has no input devices to say otherwise.
    idle_ = std::make_unique<ChildProcess>(
        "swayidle", std::vector<std::string>{"timeout", "1", kIdleCommand}, folder_.path(), env);
  }

  std::optional<View> saver_view() const {
    const std::optional<std::string> tree = sway_->message({"-t", "get_tree"});
    if (!tree) return std::nullopt;
    const nlohmann::json root = nlohmann::json::parse(*tree, nullptr, false);
    if (root.is_discarded()) return std::nullopt;
    std::optional<View> found;
    find_view(root, found);
    return found;
  }

  // Polls `done` until it holds or the deadline passes.
  static bool wait_for(const std::function<bool()>& done) {
    for (const auto until = Clock::now() + kDeadline; Clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(kPollInterval);
    }
    return done();
  }

  // swayidle started the saver: its window fills the output, in sway's full-screen mode,
  // and shows the picture.
  void expect_full_screen_picture() {
    ASSERT_TRUE(wait_for([this] {
      const std::optional<View> v = saver_view();
      return v && v->fullscreen_mode == 1 && v->width == kOutputWidth && v->height == kOutputHeight;
    })) << "no full-screen window titled "
        << kTitle << "; " << idle_outcome();
    const WaylandScreen screen(*sway_);
    std::optional<Image> shot;
    EXPECT_TRUE(wait_for([&] {
      shot = screen.grab_terminal();
      return shot && distinct_colours(*shot) > kPictureColours;
    })) << (shot ? describe_colours(*shot, 4) : "no screenshot");
  }

  // Sends the input with `send` until the saver has ended, and expects that end clean.
  void expect_ended_by(const std::function<testing::AssertionResult()>& send) {
    auto next = Clock::now();
    const bool ended = wait_for([&] {
      if (folder_.exists("status")) return true;
      if (Clock::now() >= next) {
        EXPECT_TRUE(send());
        next = Clock::now() + kRetryAfter;
      }
      return false;
    });
    ASSERT_TRUE(ended) << "the saver did not end; " << idle_outcome();
    EXPECT_EQ(folder_.read("status"), "0\n");
    EXPECT_EQ(folder_.read("stderr"), "");
  }

  // Moves the pointer by (dx, dy) and back, a few times.
  testing::AssertionResult move_pointer(int dx, int dy) const {
    const ChildExit moved =
        run_child(QUIVEOPT_VIRTUAL_POINTER, {std::to_string(dx), std::to_string(dy)}, "/",
                  sway_->client_environment());
    if (moved.status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the virtual pointer failed: " << moved.err;
  }

  std::string idle_outcome() {
    if (idle_->running()) return "swayidle still runs";
    const ChildExit e = idle_->wait();
    return "swayidle ended with status " + std::to_string(e.status) + ": " + e.err;
  }

  std::optional<SwaySession> sway_;
  TempDir folder_;
  std::unique_ptr<ChildProcess> idle_;  // goes first, with the saver it started
};

TEST_F(SaverUnderSwayidle, StartsFullScreenAndAKeyEndsIt) {
  ASSERT_NO_FATAL_FAILURE(expect_full_screen_picture());
  WaylandScreen screen(*sway_);
  expect_ended_by([&] { return testing::AssertionResult(screen.type("x")) << "wtype failed"; });
}

TEST_F(SaverUnderSwayidle, APointerMoveEndsIt) {
  ASSERT_NO_FATAL_FAILURE(expect_full_screen_picture());
  expect_ended_by([this] { return move_pointer(40, 30); });
}

// A hand resting on the mouse is no reason to end it.
TEST_F(SaverUnderSwayidle, AMoveOfFivePixelsOrLessLeavesItRunning) {
  ASSERT_NO_FATAL_FAILURE(expect_full_screen_picture());
  ASSERT_TRUE(move_pointer(3, 4));
  // Nothing to wait for when nothing should happen: time for the saver to take the moves
  // that the compositor has already sent.
  std::this_thread::sleep_for(kRetryAfter);
  EXPECT_FALSE(folder_.exists("status")) << folder_.read("status");
  WaylandScreen screen(*sway_);
  expect_ended_by([&] { return testing::AssertionResult(screen.type("x")) << "wtype failed"; });
}

}  // namespace
}  // namespace matrix

#endif

// The whole program in the window: the menu and the preview look as the headless
// frontend's screenshot of the same keys shows them, pixel for pixel (but the blinking
// cursor's cell).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/testing/forwarding_frontend.h"
#include "platform/vga_text_pixels.h"
#include "platform/window/window_frontend.h"
#include "quiveopt/quiveopt.h"
#include "tests/preview/picture_files.h"
#include "tests/program/program_run.h"
#include "tests/window/window_events.h"

namespace {

// The window with the headless frontend's way of ending: the run stops where the keys
// run out, or at a given wait of the preview, and keeps what the window showed then.
class StoppingWindow : public ForwardingFrontend {
 public:
  StoppingWindow(WindowFrontend& window, int stop_at_delay)
      : ForwardingFrontend(window), window_(window), stop_at_delay_(stop_at_delay) {}

  void wait_for_key(Pc& pc) override {
    window_.poll_keys(pc);
    if (pc.keyboard.buffer.empty()) stop(pc, RunState::Waiting);
    window_.wait_for_key(pc);
  }
  void delay(Pc& pc, std::uint32_t ms) override {
    if (++delays_ == stop_at_delay_) stop(pc, RunState::Settled);
    window_.delay(pc, ms);
  }

  Picture shown;

 private:
  [[noreturn]] void stop(Pc& pc, RunState state) {
    window_.present(pc);
    shown = window_.screen().read_back();
    throw RunStopped{state, 0, {}};
  }

  WindowFrontend& window_;
  int stop_at_delay_;
  int delays_ = 0;
};

// A machine in a directory holding the options, the help file and a picture.
struct Machine : MachineInFolder {
  Machine() : MachineInFolder(kProgramName) {
    write_options(sample_options());
    add_shipped("QUIVELON.HLP");
    dir.write(sample_options().OPT_FILE_NAME.view(), picture());
  }

  // Bands of colours that change from row to row.
  static Bytes picture() {
    std::vector<RowRecord> rows;
    for (int y = 0; y < 182; ++y) {
      RowRecord row;
      for (int band = 0; band < 5; ++band) {
        row.runs.push_back(ColourRun{64, static_cast<std::uint8_t>(16 + (y + band * 40) % 240)});
      }
      rows.push_back(row);
    }
    return pic_file(PicHeader{}, rows);
  }
};

// What the headless screenshot holds for the machine, as RGB rows.
std::vector<std::uint8_t> screenshot_pixels(const Pc& pc) {
  if (pc.mode != kModeVga256) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kTextPixelWidth * kTextPixelHeight * 3));
    render_text_screen(pc.text, rgb.data(), kTextPixelWidth * 3);
    return rgb;
  }
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    const DacEntry e = pc.dac.shown(pc.video_memory[i]);
    rgb.insert(rgb.end(), {dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b)});
  }
  return rgb;
}

// Pixels that differ, outside the text cursor's cell.
int differing_pixels(const Picture& shown, const Pc& reference) {
  const std::vector<std::uint8_t> want = screenshot_pixels(reference);
  if (shown.rgb.size() != want.size()) return -1;
  const bool text = reference.mode != kModeVga256;
  int count = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (text && y / kGlyphHeight == reference.text.cursor_row &&
          x / kCellWidth == reference.text.cursor_col) {
        continue;
      }
      const auto at = static_cast<std::size_t>((y * shown.width + x) * 3);
      if (!std::equal(want.begin() + at, want.begin() + at + 3, shown.rgb.begin() + at)) ++count;
    }
  }
  return count;
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_offscreen_video();
    std::string error;
    window_ = WindowFrontend::open("QUIVEOPT", error);
    ASSERT_TRUE(window_) << error;
  }

  // The headless run of `script`, with the number of preview waits it began.
  int run_headless(std::string_view script) {
    HeadlessFrontend frontend(parse_key_script(script));
    frontend.record_frames(true);
    headless.pc->frontend = &frontend;
    run_machine(*headless.pc, QUIVEOPT);
    int waits = 0;
    for (const PresentedFrame& f : frontend.frames()) waits += f.mode == kModeVga256;
    return waits;
  }

  Picture run_window(int stop_at_delay) {
    StoppingWindow frontend(*window_, stop_at_delay);
    shown.pc->frontend = &frontend;
    run_machine(*shown.pc, QUIVEOPT);
    return frontend.shown;
  }

  std::unique_ptr<WindowFrontend> window_;
  Machine headless;
  Machine shown;
};

TEST_F(ProgramWindowTest, MenuLooksAsTheScreenshot) {
  run_headless("\\r4\\r");
  push_key(SDLK_RETURN);
  push_text("4");
  push_key(SDLK_RETURN);
  const Picture p = run_window(0);
  ASSERT_EQ(headless.pc->mode, kModeText);
  ASSERT_EQ(p.width, kTextPixelWidth);
  EXPECT_EQ(differing_pixels(p, *headless.pc), 0);
}

TEST_F(ProgramWindowTest, PreviewLooksAsTheScreenshot) {
  const int waits = run_headless("\\r7\\r");
  ASSERT_GT(waits, 3);
  push_key(SDLK_RETURN);
  push_text("7");
  push_key(SDLK_RETURN);
  const Picture p = run_window(waits);
  ASSERT_EQ(headless.pc->mode, kModeVga256);
  ASSERT_EQ(p.width, kScreenWidth);
  EXPECT_EQ(differing_pixels(p, *headless.pc), 0);
}

}  // namespace

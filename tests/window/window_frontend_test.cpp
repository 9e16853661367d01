// The window frontend on SDL's offscreen driver: keys, time, closing, what it shows.

#include "platform/window/window_frontend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/vga_text_pixels.h"
#include "platform/window/window.h"
#include "tests/support/test_program.h"
#include "tests/window/window_events.h"

namespace {

// Drives the window frontend without a display, by pushing events into SDL's queue, letting the
// emulated machine ask for keys, delays or a picture, and checking what comes back. The fixture
// opens one window per test and hooks it into a fresh machine, so READKEY, KEYPRESSED and DELAY
// reach SDL through the machine's frontend pointer. Pictures are compared with the shared text
// renderer, the averaging function or the DAC values. The RunWindow tests instead let run_window
// open the window itself and check the exit status it returns. The video driver is chosen through
// the environment, so it must be set before a window is opened.
class WindowFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_offscreen_video();
    std::string error;
    frontend = WindowFrontend::open("TEST", error);
    ASSERT_TRUE(frontend) << error;
    pc->frontend = frontend.get();
  }

  // Every character read until the keyboard holds nothing more.
  std::vector<std::uint8_t> read_all() {
    std::vector<std::uint8_t> got;
    while (KEYPRESSED(*pc)) got.push_back(READKEY(*pc));
    return got;
  }

  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<WindowFrontend> frontend;
};

TEST_F(WindowFrontendTest, KeysArriveInOrderAsTheBiosGivesThem) {
  // The two UTF-8 bytes of é must arrive as the single code page 437 byte 0x82.
  push_text("a\xC3\xA9");  // a é
  push_key(SDLK_UP);
  push_key(SDLK_c, KMOD_LCTRL);
  push_key(SDLK_RETURN, KMOD_LALT);  // full screen, no key
  push_key(SDLK_LSHIFT, KMOD_LSHIFT);
  push_key(SDLK_ESCAPE);
  push_key(SDLK_F12);
  // Up and F12 each give two bytes, a 0 and then the scan code, while Ctrl+C gives the control
  // character 3. Alt+Enter and Shift alone add nothing.
  const std::vector<std::uint8_t> want{'a', 0x82, 0, 0x48, 3, 27, 0, 0x86};
  EXPECT_EQ(read_all(), want);
}

TEST_F(WindowFrontendTest, AltEnterSwitchesFullScreenOnAndOff) {
  const auto full = [&] {
    // The desktop flag contains the plain full screen bit, so a nonzero result means either kind
    // of full screen.
    return (SDL_GetWindowFlags(frontend->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  };
  for (const bool want : {true, false}) {
    SCOPED_TRACE(want ? "on" : "off");
    push_key(SDLK_RETURN, KMOD_LALT);
    frontend->poll_keys(*pc);
    EXPECT_EQ(full(), want);
    EXPECT_FALSE(KEYPRESSED(*pc));
  }
}

TEST_F(WindowFrontendTest, KeysBeyondTheBiosBufferAreKept) {
  std::vector<std::uint8_t> want;
  for (int i = 0; i < 300; ++i) {
    const char c = static_cast<char>('A' + i % 26);
    push_text(std::string(1, c));
    want.push_back(static_cast<std::uint8_t>(c));
  }
  std::vector<std::uint8_t> got;
  // Reads exactly as many keys as were pushed. A dropped key would leave the last READKEY waiting.
  for (std::size_t i = 0; i < want.size(); ++i) got.push_back(READKEY(*pc));
  EXPECT_EQ(got, want);
}

TEST_F(WindowFrontendTest, CtrlBreakKeyEndsTheProgramAtReadkey) {
  push_text("x");
  push_key(SDLK_PAUSE, KMOD_LCTRL);
  // Had the second READKEY returned, the exit code would be 120, the value of 'x', and not 255.
  const RunOutcome r = run_machine(*pc, [](Pc& m) {
    const std::uint8_t first = READKEY(m);
    READKEY(m);
    return static_cast<int>(first);
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(pc->text.at(0, 0).ch, '^');
  EXPECT_EQ(pc->text.at(0, 1).ch, 'C');
}

TEST_F(WindowFrontendTest, DelayLastsItsTimeEvenWhileKeysArrive) {
  using Clock = std::chrono::steady_clock;
  for (const std::uint16_t ms : {1, 30}) {
    SCOPED_TRACE(ms);
    // The key is queued before the delay starts, so a wait that ended at the first event would
    // come back too early.
    push_text("k");
    const Clock::time_point start = Clock::now();
    DELAY(*pc, ms);
    // Only the lower bound is checked, since a busy machine can make any delay longer.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms));
    EXPECT_EQ(read_all(), std::vector<std::uint8_t>{'k'});
  }
}

TEST_F(WindowFrontendTest, ShowsTheTextScreenAndItsCursor) {
  for (int i = 0; i < kTextRows * kTextCols; ++i) {
    // 7 and 256 have no common factor, so any 256 cells in a row hold every character once. Cell
    // 40 gets character 280 - 256 = 24.
    pc->text.cells[static_cast<std::size_t>(i)] =
        Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i)};
  }
  bios_set_cursor(*pc, 12, 40);
  frontend->present(*pc);
  const Picture p = frontend->screen().read_back();
  std::vector<std::uint8_t> ref(p.rgb.size());
  render_text_screen(pc->text, ref.data(), kTextPixelWidth * 3);
  ASSERT_EQ(p.width, kTextPixelWidth);
  ASSERT_EQ(p.height, kTextPixelHeight);
  for (int y = 0; y < kTextPixelHeight; ++y) {
    for (int x = 0; x < kTextPixelWidth; ++x) {
      // With cells of 9 by 16 pixels, this skips x 360 to 368 and y 192 to 207.
      if (y / kGlyphHeight == 12 && x / kCellWidth == 40) continue;  // the cursor blinks
      const auto at = static_cast<std::size_t>((y * kTextPixelWidth + x) * 3);
      ASSERT_TRUE(std::equal(ref.begin() + at, ref.begin() + at + 3, p.rgb.begin() + at))
          << x << "," << y;
    }
  }
}

// On the window's own renderer: the picture averaged into the 4:3 area, black around it.
TEST_F(WindowFrontendTest, ASmallWindowShowsThePictureAveraged) {
  SDL_SetWindowSize(frontend->window(), 500, 400);
  SDL_Renderer* renderer = SDL_GetRenderer(frontend->window());
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  ASSERT_EQ(w, 500);
  ASSERT_EQ(h, 400);
  for (int i = 0; i < kTextRows * kTextCols; ++i) {
    pc->text.cells[static_cast<std::size_t>(i)] =
        Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i)};
  }
  frontend->present(*pc);
  // SDL leaves the back buffer undefined after a present, so the picture is drawn once more and
  // read before anything presents it.
  frontend->screen().draw(w, h);
  std::vector<std::uint8_t> shown(static_cast<std::size_t>(w * h * 3));
  ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, shown.data(), w * 3), 0)
      << SDL_GetError();

  const SDL_Rect area = aspect_rect(w, h);
  const auto pitch = static_cast<std::size_t>(area.w) * 4;
  std::vector<std::uint8_t> want(pitch * static_cast<std::size_t>(area.h));
  // Scales the picture as last presented, cursor included, so the cursor's cell needs no exception
  // here. The 4:3 area is 500x375, which leaves 25 rows for the black bars.
  average_scale(frontend->screen().read_back(), area.w, area.h, want.data(), pitch);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
      Rgb8 expected{};
      if (inside) {
        // The scaled picture starts at the area's corner, so window coordinates are shifted by it.
        // Its pixels take four bytes, of which the first three are compared.
        const std::uint8_t* px =
            want.data() + static_cast<std::size_t>(y - area.y) * pitch + (x - area.x) * 4;
        expected = {px[0], px[1], px[2]};
      }
      const auto at = static_cast<std::size_t>((y * w + x) * 3);
      ASSERT_EQ((Rgb8{shown[at], shown[at + 1], shown[at + 2]}), expected) << x << "," << y;
    }
  }
}

TEST_F(WindowFrontendTest, ShowsEachDacChange) {
  bios_set_mode(*pc, kModeVga256);
  // Every pixel uses entry 200, so changing that one entry recolours the screen while video memory
  // stays the same, and the first pixel speaks for all.
  pc->video_memory.fill(200);
  frontend->present(*pc);
  for (const std::uint8_t red : {10, 63, 0}) {
    SCOPED_TRACE(int{red});
    // The DAC moves on to the next entry after three data writes, so the index is set again in
    // each round.
    pc->PORT_OUT(kDacWriteIndex, 200);
    for (const std::uint8_t v : {red, std::uint8_t{2}, std::uint8_t{3}}) pc->PORT_OUT(kDacData, v);
    frontend->present(*pc);
    const Picture p = frontend->screen().read_back();
    ASSERT_EQ(p.width, kScreenWidth);
    EXPECT_EQ((Rgb8{p.rgb[0], p.rgb[1], p.rgb[2]}),
              (Rgb8{dac_to_8bit(red), dac_to_8bit(2), dac_to_8bit(3)}));
  }
}

TEST(RunWindow, ClosingTheWindowIsCtrlBreak) {
  struct Case {
    const char* name;
    void (*wait)(Pc&);
  };
  const Case cases[] = {
      {"at a key wait", [](Pc& pc) { READKEY(pc); }},
      {"in a delay", [](Pc& pc) { DELAY(pc, 10); }},
      {"while looking for keys", [](Pc& pc) { KEYPRESSED(pc); }},
  };
  use_offscreen_video();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool saved = false;
    const int status = run_window(test_program([&](Pc& pc) {
      // Pushed from inside the program, when run_window has already started SDL and its event
      // queue.
      push_quit();
      for (int i = 0; i < 1000; ++i) c.wait(pc);
      saved = true;
      return 0;
    }));
    EXPECT_EQ(status, 255);
    EXPECT_FALSE(saved);
  }
}

// The pointer at (x, y), or a button pressed there.
void push_mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  // SDL_Event is a union, so only the member that belongs to the type is filled in.
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = SDL_BUTTON_LEFT;
  }
  SDL_PushEvent(&e);
}

TEST(WindowMouse, AButtonOrAMoveBeyondFivePixelsIsAKeyOnlyWhenAsked) {
  use_offscreen_video();
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    WindowConfig config;
    config.mouse_is_key = asked;
    std::string error;
    const std::unique_ptr<WindowFrontend> frontend = WindowFrontend::open("TEST", error, config);
    ASSERT_TRUE(frontend) << error;
    auto pc = std::make_unique<Pc>();
    pc->frontend = frontend.get();
    push_mouse(SDL_MOUSEMOTION, 100, 100);  // where the pointer starts
    push_mouse(SDL_MOUSEMOTION, 104, 103);  // five pixels away: still there
    EXPECT_FALSE(KEYPRESSED(*pc));
    // Distance counts from the starting point: 4 and 3 give 25, exactly five squared, but 4 and 4
    // give 32. This last step alone is just one pixel.
    push_mouse(SDL_MOUSEMOTION, 104, 104);
    EXPECT_EQ(KEYPRESSED(*pc), asked);
    while (KEYPRESSED(*pc)) READKEY(*pc);
    // The move's keys have been read by now, so a key found here comes from the button.
    push_mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    EXPECT_EQ(KEYPRESSED(*pc), asked);
  }
}

TEST(RunWindow, ReturnsTheProgramsExitCode) {
  use_offscreen_video();
  std::string title;
  EXPECT_EQ(run_window(test_program([&](Pc& pc) {
              // Copied while the program runs, because the title belongs to the window.
              title = SDL_GetWindowTitle(static_cast<WindowFrontend&>(*pc.frontend).window());
              push_text("7");
              return static_cast<int>(READKEY(pc));
            })),
            '7');
  EXPECT_EQ(title, "TESTPROG");
}

// Expects run_window to fail before the program starts, under the environment the calling test has
// set up.
void expect_no_window() {
  bool ran = false;
  testing::internal::CaptureStderr();
  const int status = run_window(test_program([&](Pc&) {
    ran = true;
    return 0;
  }));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find(std::string(kTestPrefix) + "cannot open a window"), std::string::npos) << err;
  EXPECT_FALSE(window_display_available());
}

TEST(RunWindow, WithoutAVideoDriverFailsWithStatus1) {
  // This stays in the process's environment. Tests that need a window overwrite it through
  // use_offscreen_video.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  expect_no_window();
}

// SDL would fall back to its offscreen driver and run the program in a window nobody sees.
TEST(RunWindow, WithoutADisplayFailsWithStatus1) {
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a DRM device could be a display";
  // The driver variable goes too, as earlier tests set it. A Wayland client can find a default
  // socket through XDG_RUNTIME_DIR even when WAYLAND_DISPLAY is unset.
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    unsetenv(name);
  }
  expect_no_window();
}

}  // namespace

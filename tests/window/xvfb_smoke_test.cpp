// One run on a real X server, Xvfb, where it is installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/text_render.h"
#include "platform/window/window.h"
#include "platform/window/window_frontend.h"
#include "tests/support/xvfb_server.h"
#include "tests/window/window_events.h"

namespace {

// Starts a private X server, points SDL at it through the environment, and runs a small program in
// a real window. The program writes a line of text, presents it, reads the window's pixels back,
// and renders the same text memory separately for comparison. Both variables must be set before
// run_window, so that the window opens on this server.
TEST(XvfbSmoke, WindowOpensShowsTheScreenAndClosesWith255) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  XvfbServer server(*xvfb);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  use_leak_free_renderer();
  EXPECT_TRUE(window_display_available());

  std::optional<Picture> picture;
  std::vector<std::uint8_t> want(static_cast<std::size_t>(kTextPixelWidth * kTextPixelHeight * 3));
  const int status = run_window([&](Pc& pc) {
    static constexpr std::uint8_t kText[] = {'Q', 'U', 'I', 'V', 0xC9, 0xCD, 0xBB};
    bios_write_string(pc, 0, 0, 0x1E, kText, sizeof kText);
    bios_set_cursor(pc, 24, 0);
    DELAY(pc, 20);
    auto& window = static_cast<WindowFrontend&>(*pc.frontend);
    window.present(pc);
    picture = window.screen().read_back();
    render_text_screen(pc.text, want.data(), kTextPixelWidth * 3);
    push_quit();
    // The quit event is already queued, so the run has to end inside this call: 255 is expected,
    // not the 0 below.
    READKEY(pc);
    return 0;
  });
  EXPECT_EQ(status, 255);
  ASSERT_TRUE(picture);
  // Everything above the cursor's row 24, which blinks.
  const auto above = static_cast<std::size_t>(24 * kGlyphHeight * kTextPixelWidth * 3);
  // std::equal is given no end for the second range, so the sizes must agree first.
  ASSERT_EQ(picture->rgb.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + above, picture->rgb.begin()));
}

}  // namespace

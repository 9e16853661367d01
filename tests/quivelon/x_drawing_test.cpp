// How the X modes draw in someone else's window, on a real X server (Xvfb): mode 13h scaled
// by nearest pixel into the window's largest 4:3 area, black around it, in the DAC's
// colours, and drawn anew when the colours roll or the picture changes.

#ifdef QUIVEOPT_HAVE_WINDOW

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/x11/x11_frontend.h"
#include "tests/quivelon/x_display.h"
#include "tests/support/xvfb_server.h"

namespace {

// A picture of many indices in a palette of as many colours.
void paint(Pc& pc, int variant) {
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    pc.video_memory[i] =
        static_cast<std::uint8_t>(i % kScreenWidth + i / kScreenWidth * 3 + variant);
  }
}

void colour(Pc& pc, int shift) {
  for (int i = 0; i < 256; ++i) {
    pc.dac.stored[static_cast<std::size_t>(i)] = DacEntry{
        static_cast<std::uint8_t>((i + shift) % 64),
        static_cast<std::uint8_t>((i / 4 + shift) % 64), static_cast<std::uint8_t>((255 - i) % 64)};
  }
}

// What the window should show: each window pixel the picture pixel nearest its centre, in
// the 4:3 area; black around it. As 0xRRGGBB, as a 24-bit TrueColor server holds it.
std::vector<unsigned long> expected(const Pc& pc, int width, int height) {
  int w = width, h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  const int left = (width - w) / 2, top = (height - h) / 2;
  std::vector<unsigned long> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < left || x >= left + w || y < top || y >= top + h) {
        pixels.push_back(0);
        continue;
      }
      const long sx = (2L * (x - left) + 1) * kScreenWidth / (2L * w);
      const long sy = (2L * (y - top) + 1) * kScreenHeight / (2L * h);
      const DacEntry e =
          pc.dac.shown(pc.video_memory[static_cast<std::size_t>(sy * kScreenWidth + sx)]);
      pixels.push_back(static_cast<unsigned long>(dac_to_8bit(e.r)) << 16 |
                       static_cast<unsigned long>(dac_to_8bit(e.g)) << 8 | dac_to_8bit(e.b));
    }
  }
  return pixels;
}

std::size_t mismatches(const std::vector<unsigned long>& got,
                       const std::vector<unsigned long>& want) {
  if (got.size() != want.size()) return want.size();
  std::size_t n = 0;
  for (std::size_t i = 0; i < want.size(); ++i) n += got[i] != want[i];
  return n;
}

TEST(XDrawing, TheWindowShowsThePictureByNearestPixelInTheDacsColours) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  const XvfbServer server(*xvfb);
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  XDisplay x(server.display());
  struct Size {
    int width, height;
  };
  // Wider than 4:3, taller, exactly 3.2 times the picture, and smaller than it.
  for (const Size size : {Size{700, 400}, Size{300, 500}, Size{1024, 768}, Size{200, 120}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const XWindowId w = x.make_window({0, 0, size.width, size.height});
    WindowConfig config;
    config.placement = WindowConfig::Placement::Foreign;
    config.foreign_window = w;
    std::string error;
    const std::unique_ptr<X11Frontend> frontend = X11Frontend::open(config, error);
    ASSERT_TRUE(frontend) << error;
    auto pc = std::make_unique<Pc>();
    pc->frontend = frontend.get();
    bios_set_mode(*pc, kModeVga256);
    const Area whole{0, 0, size.width, size.height};
    paint(*pc, 0);
    for (const int shift : {0, 1, 17}) {  // the colours roll
      colour(*pc, shift);
      frontend->present(*pc);
      EXPECT_EQ(mismatches(x.grab(w, whole), expected(*pc, size.width, size.height)), 0u)
          << "colours shifted by " << shift;
    }
    EXPECT_TRUE(frontend->shares_memory()) << "Xvfb offers MIT-SHM";
    paint(*pc, 5);  // another picture
    frontend->present(*pc);
    EXPECT_EQ(mismatches(x.grab(w, whole), expected(*pc, size.width, size.height)), 0u)
        << "another picture";
    x.destroy_window(w);
  }
}

}  // namespace

#endif  // QUIVEOPT_HAVE_WINDOW

// How the X modes draw in someone else's window, on a real X server (Xvfb), with and
// without its RENDER and MIT-SHM: mode 13h scaled by nearest pixel into the window's
// largest 4:3 area, black around it, in the DAC's colours, and drawn anew when the colours
// roll, the picture changes or the window is exposed.

#ifdef QUIVEOPT_HAVE_WINDOW

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The picture pixels a window pixel `i` of an axis may show: the one nearest its centre
// and, where the server scales in its 16.16 fixed point, the neighbour across an edge
// nearer than `slack` picture pixels.
std::vector<long> sources(long i, long picture, long area, double slack) {
  const long nearest = (2 * i + 1) * picture / (2 * area);
  std::vector<long> from{nearest};
  const double centre = static_cast<double>(2 * i + 1) * picture / (2.0 * area);
  for (const double d : {-slack, slack}) {
    const auto near = static_cast<long>(std::floor(centre + d));
    if (near != nearest && near >= 0 && near < picture) from.push_back(near);
  }
  return from;
}

unsigned long shown(const Pc& pc, long sx, long sy) {
  const DacEntry e =
      pc.dac.shown(pc.video_memory[static_cast<std::size_t>(sy * kScreenWidth + sx)]);
  return static_cast<unsigned long>(dac_to_8bit(e.r)) << 16 |
         static_cast<unsigned long>(dac_to_8bit(e.g)) << 8 | dac_to_8bit(e.b);
}

// The window's pixels (0xRRGGBB, as a 24-bit TrueColor server holds them) that are not what
// it should show: each pixel of its largest 4:3 area the picture pixel nearest its centre,
// in the DAC's colours; black around it.
std::size_t wrong_pixels(const std::vector<unsigned long>& got, const Pc& pc, int width, int height,
                         double slack) {
  if (got.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return got.size() + 1;
  }
  int w = width, h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  const int left = (width - w) / 2, top = (height - h) / 2;
  std::size_t wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = got[static_cast<std::size_t>(y) * width + x];
      if (x < left || x >= left + w || y < top || y >= top + h) {
        wrong += pixel != 0;
        continue;
      }
      bool seen = false;
      for (const long sy : sources(y - top, kScreenHeight, h, slack)) {
        for (const long sx : sources(x - left, kScreenWidth, w, slack)) {
          seen = seen || pixel == shown(pc, sx, sy);
        }
      }
      wrong += !seen;
    }
  }
  return wrong;
}

struct XServerKind {
  const char* name;
  std::vector<std::string> disabled;
  bool scales;  // the server scales the picture (RENDER)
  bool shares;  // frames go through shared memory (MIT-SHM)
};

void PrintTo(const XServerKind& kind, std::ostream* out) {
  *out << kind.name;
}

// An Xvfb of the test's own, named by DISPLAY, without the extensions given.
class XServer : public testing::Test {
 protected:
  void start(const std::vector<std::string>& disabled) {
    const std::optional<std::string> xvfb = find_in_path("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    XvfbOptions options;
    options.disabled_extensions = disabled;
    server_.emplace(*xvfb, options);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);
    x_.emplace(server_->display());
  }

  // The X modes' frontend drawing in `w`, or on the root for 0; null, the test failed.
  static std::unique_ptr<X11Frontend> open_frontend(XWindowId w) {
    WindowConfig config;
    config.placement = w == 0 ? WindowConfig::Placement::Root : WindowConfig::Placement::Foreign;
    config.foreign_window = w;
    std::string error;
    std::unique_ptr<X11Frontend> frontend = X11Frontend::open(config, error);
    if (!frontend) ADD_FAILURE() << error;
    return frontend;
  }

  std::optional<XvfbServer> server_;
  std::optional<XDisplay> x_;
};

class XDrawing : public XServer, public testing::WithParamInterface<XServerKind> {
 protected:
  void SetUp() override { start(GetParam().disabled); }
};

class XFrames : public XServer {
 protected:
  void SetUp() override { start({}); }
};

TEST_P(XDrawing, TheWindowShowsThePictureByNearestPixelInTheDacsColours) {
  XDisplay& x = *x_;
  // Here the picture's pixels are exact; the server's scaling is as near as its fixed point.
  const double slack = GetParam().scales ? 1.0 / 64 : 0.0;
  struct Size {
    int width, height;
  };
  // Wider than 4:3, taller, exactly 3.2 times the picture, smaller than it, and too small
  // for any of it (all black).
  for (const Size size :
       {Size{700, 400}, Size{300, 500}, Size{1024, 768}, Size{200, 120}, Size{3, 2}, Size{1, 1}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const XWindowId w = x.make_window({0, 0, size.width, size.height});
    const std::unique_ptr<X11Frontend> frontend = open_frontend(w);
    ASSERT_TRUE(frontend);
    EXPECT_EQ(frontend->server_scales(), GetParam().scales);
    auto pc = std::make_unique<Pc>();
    pc->frontend = frontend.get();
    bios_set_mode(*pc, kModeVga256);
    const Area whole{0, 0, size.width, size.height};
    paint(*pc, 0);
    for (const int shift : {0, 1, 17}) {  // the colours roll
      colour(*pc, shift);
      frontend->present(*pc);
      EXPECT_EQ(wrong_pixels(x.grab(w, whole), *pc, size.width, size.height, slack), 0u)
          << "colours shifted by " << shift;
    }
    EXPECT_EQ(frontend->shares_memory(), GetParam().shares);
    paint(*pc, 5);  // another picture
    frontend->present(*pc);
    EXPECT_EQ(wrong_pixels(x.grab(w, whole), *pc, size.width, size.height, slack), 0u)
        << "another picture";
    x.scribble(w);  // exposed: drawn again, black around the picture too
    frontend->poll_keys(*pc);
    frontend->present(*pc);
    EXPECT_EQ(wrong_pixels(x.grab(w, whole), *pc, size.width, size.height, slack), 0u) << "exposed";
    x.destroy_window(w);
  }
}

// The text screen before the picture: blue cells fill the 4:3 area, shown by nearest pixel
// or, in a window smaller than the text's 720x400, averaged.
TEST_P(XDrawing, TheTextScreenFillsTheArea) {
  XDisplay& x = *x_;
  for (const Area size : {Area{0, 0, 1024, 700}, Area{0, 0, 200, 120}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const XWindowId w = x.make_window(size);
    x.scribble(w);
    const std::unique_ptr<X11Frontend> frontend = open_frontend(w);
    ASSERT_TRUE(frontend);
    auto pc = std::make_unique<Pc>();
    pc->frontend = frontend.get();
    pc->text.blank(0x1f);  // white on blue
    pc->text.cursor_row = 24;
    frontend->present(*pc);
    const std::vector<unsigned long> got = x.grab(w, size);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(size.width) * size.height);
    const int h = std::min(size.height, size.width * 3 / 4), aw = h * 4 / 3;
    const int left = (size.width - aw) / 2, top = (size.height - h) / 2;
    std::size_t blue = 0, black_around = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int px = 0; px < size.width; ++px) {
        const unsigned long pixel = got[static_cast<std::size_t>(y) * size.width + px];
        const bool inside = px >= left && px < left + aw && y >= top && y < top + h;
        blue += inside && pixel == 0x0000aa;
        black_around += !inside && pixel == 0;
      }
    }
    // All but the cursor's row of cells.
    EXPECT_GE(blue, static_cast<std::size_t>(aw) * h * 24 / 25);
    EXPECT_EQ(black_around, got.size() - static_cast<std::size_t>(aw) * h);
    x.destroy_window(w);
  }
}

// At 100 steps a second and 60 frames, a step whose wait would end before the next frame
// can show it goes on at once: the saver wakes once a frame. No wait ends more than a
// refresh before its time, so the colours roll no faster than the program says.
TEST_F(XFrames, AWaitEndsAtMostARefreshBeforeItsTime) {
  const std::unique_ptr<X11Frontend> frontend = open_frontend(0);
  ASSERT_TRUE(frontend);
  auto pc = std::make_unique<Pc>();
  pc->frontend = frontend.get();
  bios_set_mode(*pc, kModeVga256);
  paint(*pc, 0);
  using std::chrono::milliseconds;
  constexpr auto kStep = milliseconds(10), kRefresh = milliseconds(17);
  const auto started = std::chrono::steady_clock::now();
  for (int step = 1; step <= 40; ++step) {
    colour(*pc, step);
    frontend->delay(*pc, static_cast<std::uint32_t>(kStep.count()));
    EXPECT_GE(std::chrono::steady_clock::now() - started, step * kStep - kRefresh)
        << "the wait of step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, XDrawing,
    testing::Values(XServerKind{"RenderAndShm", {}, true, true},
                    XServerKind{"NoRender", {"RENDER"}, false, true},
                    XServerKind{"NoShm", {"MIT-SHM"}, true, false},
                    XServerKind{"Neither", {"RENDER", "MIT-SHM"}, false, false}),
    [](const testing::TestParamInfo<XServerKind>& info) { return info.param.name; });

}  // namespace

#endif  // QUIVEOPT_HAVE_WINDOW

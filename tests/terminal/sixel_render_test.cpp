// Mode 13h as sixel: the bytes decoded back into pixels and colour registers.

#include "platform/terminal/sixel_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixel_frames.h"
#include "sixel_decoder.h"

namespace {

using namespace terminal;
using namespace pixel_frames;

constexpr std::string_view kSt = "\x1b\\";

// Derives the pixel size from n, so scale and size agree in each placement made here; a mismatch
// has to be built by hand, as the refusal test does.
PixelPlacement placement(int n, int left = 3, int top = 2) {
  return {n, kPixelUnitWidth * n, kPixelUnitHeight * n, left, top, 0, 0};
}

// The sixel image of an update, checked to follow the cursor move to the placement.
DecodedSixel decode_update(const std::string& out, const PixelPlacement& p) {
  std::string_view image;
  const auto [row, col] = leading_cursor_move(out, image);
  EXPECT_EQ(row, p.top);
  EXPECT_EQ(col, p.left);
  return decode_sixel(image);
}

// Checks the geometry, then each pixel against the scaled frame, then each defined register
// against the DAC colours. A failed ASSERT leaves only this helper, so the calling test goes on.
void expect_shows(const DecodedSixel& d, const Frame& frame, int n, const Colours& colours) {
  ASSERT_EQ(d.width, kPixelUnitWidth * n);
  ASSERT_EQ(d.height, kPixelUnitHeight * n);
  EXPECT_EQ(d.aspect_numerator, 1);
  EXPECT_EQ(d.aspect_denominator, 1);
  EXPECT_FALSE(d.drawn_outside);
  EXPECT_EQ(d.overdrawn, 0);
  int wrong = 0;
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      // wrong++ runs on each mismatch, but only the first five are reported; the total is still
      // checked below.
      if (d.at(x, y) != scaled(frame, x, y, n) && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": register " << d.at(x, y) << ", want "
                      << int{scaled(frame, x, y, n)};
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  for (const auto& [reg, percent] : d.percent) {
    SCOPED_TRACE(reg);
    const Rgb8 want = colours[static_cast<std::size_t>(reg)];
    EXPECT_EQ(percent, (std::array<int, 3>{sixel_percent(want.r), sixel_percent(want.g),
                                           sixel_percent(want.b)}));
    const Rgb8 shown = d.colour(reg);
    // Percent has 101 steps for 256 levels, so the round trip can be off by one: 129 is sent as 51
    // percent, which comes back as (51 * 255 + 50) / 100 = 130.
    EXPECT_LE(std::abs(shown.r - want.r), 1);
    EXPECT_LE(std::abs(shown.g - want.g), 1);
    EXPECT_LE(std::abs(shown.b - want.b), 1);
  }
}

TEST(SixelRender, TheDecodedImageIsTheFrameScaledInTheDacColours) {
  const Colours colours = colours_of(dac(0));
  struct Case {
    const char* name;
    Frame frame;
    int n;
  };
  const std::vector<Case> cases = {
      {"gradient at 1", gradient(), 1}, {"gradient at 2", gradient(), 2},
      {"blocks at 2", blocks(), 2},     {"blocks at 3", blocks(), 3},
      {"noise at 1", noise(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelPlacement p = placement(c.n);
    const SixelImage image(c.frame.data(), p);
    expect_shows(decode_update(image.render(colours), p), c.frame, c.n, colours);
  }
}

TEST(SixelRender, RegistersKeepEverySixBitLevelDistinct) {
  // Below every percentage, so that level 0, which is 0 percent, passes the strict comparison too.
  int previous = -1;
  for (std::uint8_t v = 0; v < 64; ++v) {
    SCOPED_TRACE(int{v});
    const int percent = sixel_percent(dac_to_8bit(v));
    EXPECT_GT(percent, previous);
    previous = percent;
  }
  EXPECT_EQ(sixel_percent(dac_to_8bit(0)), 0);
  EXPECT_EQ(sixel_percent(dac_to_8bit(63)), 100);
  EXPECT_EQ(sixel_percent(128), 50);  // 50.2
  EXPECT_EQ(sixel_percent(129), 51);  // 50.6
}

TEST(SixelRender, EachStepSendsNewRegistersWithTheCachedData) {
  const Frame frame = blocks();
  const PixelPlacement p = placement(2);
  const SixelImage image(frame.data(), p);
  const Colours before = colours_of(dac(0)), after = colours_of(dac(1));
  const std::string first = image.render(before), second = image.render(after);

  // Both outputs must end in the same pixel data byte for byte, so a palette step changes only
  // what comes before it.
  const std::string tail = image.data() + std::string(kSt);
  ASSERT_TRUE(first.ends_with(tail));
  ASSERT_TRUE(second.ends_with(tail));
  // Everything else is the cursor move, the introducer and the registers.
  EXPECT_LT(first.size() - tail.size(), 256u * 16 + 64);
  EXPECT_NE(first, second);

  const DecodedSixel a = decode_update(first, p), b = decode_update(second, p);
  // The same registers are drawn in both images; only their definitions differ.
  EXPECT_EQ(a.pixels, b.pixels);
  expect_shows(a, frame, 2, before);
  expect_shows(b, frame, 2, after);
}

TEST(SixelRender, OnlyTheColoursThePictureUsesGetRegisters) {
  const Frame frame = blocks();
  const DecodedSixel d = decode_update(
      SixelImage(frame.data(), placement(1)).render(colours_of(dac(0))), placement(1));
  // Registers carry the frame's own colour numbers, so the two sets compare directly. A missing
  // number would leave pixels undefined, an extra one would waste bytes on each palette step.
  std::set<int> used(frame.begin(), frame.end()), defined;
  for (const auto& entry : d.percent) defined.insert(entry.first);
  EXPECT_EQ(defined, used);
}

TEST(SixelRender, ExtremeDacValuesBecomeZeroAndAHundredPercent) {
  Dac d;
  d.stored[5] = {0, 63, 0};
  d.stored[6] = {63, 0, 63};
  Frame frame(kScreenBytes, 5);
  // The top screen row is colour 6 and the rest colour 5, so both colours are in use and both get
  // a register.
  std::fill(frame.begin(), frame.begin() + kScreenWidth, std::uint8_t{6});
  const DecodedSixel image =
      decode_update(SixelImage(frame.data(), placement(1)).render(colours_of(d)), placement(1));
  EXPECT_EQ(image.percent.at(5), (std::array<int, 3>{0, 100, 0}));
  EXPECT_EQ(image.percent.at(6), (std::array<int, 3>{100, 0, 100}));
  EXPECT_EQ(image.colour(5), (Rgb8{0, 255, 0}));
  expect_shows(image, frame, 1, colours_of(d));
}

TEST(SixelRender, APlacementThatIsNoWholeScaleIsRefused) {
  const Frame frame = blocks();
  // Width 320 belongs to scale 1 but height 480 to scale 2, so no single n fits both.
  EXPECT_THROW(SixelImage(frame.data(), PixelPlacement{1, 320, 480, 0, 0, 0, 0}),
               std::invalid_argument);
}

TEST(SixelRender, AreasOfOneColourAreRuns) {
  const Frame frame(kScreenBytes, 9);
  const PixelPlacement p = placement(2);
  // At scale 2 the image is 640 by 480, which makes 480 / 6 = 80 bands. A band takes 2 bytes for
  // the register, 5 for the run and 1 for the break, 8 in all; without runs it would need 640
  // sixels.
  const SixelImage image(frame.data(), p);
  // Each of the 80 bands is "#9!640~" and a band break.
  EXPECT_LE(image.data().size(), 80u * 8);
  expect_shows(decode_update(image.render(colours_of(dac(0))), p), frame, 2, colours_of(dac(0)));
}

}  // namespace

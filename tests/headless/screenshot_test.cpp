// --screenshot, read back with libpng: mode 13h as indices and PLTE, text mode as a VGA
// draws it.

#include "platform/headless/screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/pc.h"
#include "platform/vga_text_pixels.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

namespace {

// For RGB images only: three bytes a pixel, so x = 3 starts at byte 9. at() throws for a pixel
// outside the image instead of reading past it.
Rgb8 pixel(const PngFile& png, int x, int y) {
  const auto& row = png.rows.at(static_cast<std::size_t>(y));
  const auto at = static_cast<std::size_t>(x * 3);
  return {row.at(at), row.at(at + 1), row.at(at + 2)};
}

// Bit 7 is the leftmost pixel, so 0x10 lights x = 3. x must be 0 to 7 and y 0 to 15; the ninth
// column of a cell has no bit in the font.
bool glyph_bit(std::uint8_t ch, int x, int y) {
  return (kVgaFont8x16[ch][static_cast<std::size_t>(y)] >> (7 - x)) & 1;
}

// Tests change pc, then shoot() writes the image and reads it back. A failed write is recorded
// without stopping the test there, so callers check png.ok before they use the rows or the
// palette.
class ScreenshotTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();

  PngFile shoot() {
    const std::string path = dir.file("shot.png").string();
    std::string error;
    EXPECT_TRUE(write_screenshot(*pc, path, error)) << error;
    return read_png(path);
  }
};

TEST(VgaTextColours, AreTheStandardSixteen) {
  struct Case {
    int index;
    Rgb8 rgb;
  };
  // Bits 2, 1 and 0 of the index add 170 to red, green and blue, and bit 3 adds 85 to all three.
  // Index 6 is the exception: its green is 85, which makes brown instead of dark yellow.
  const Case cases[] = {{0, {0, 0, 0}},       {1, {0, 0, 170}},     {6, {170, 85, 0}},
                        {7, {170, 170, 170}}, {8, {85, 85, 85}},    {12, {255, 85, 85}},
                        {14, {255, 255, 85}}, {15, {255, 255, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(kVgaTextColours[static_cast<std::size_t>(c.index)], c.rgb);
  }
}

TEST(VgaFont, HoldsTheCodePageGlyphs) {
  struct Case {
    std::uint8_t ch;
    int row;
    std::uint8_t bits;
  };
  // In 'A', row 2 is the single apex pixel and row 7 the crossbar; 0xDB is checked in its first
  // and last rows because the block fills the full height.
  const Case cases[] = {{0x20, 7, 0x00}, {0x41, 2, 0x10},  {0x41, 7, 0xFE}, {0xC4, 7, 0xFF},
                        {0xDB, 0, 0xFF}, {0xDB, 15, 0xFF}, {0x01, 2, 0x7E}, {0x00, 8, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(kVgaFont8x16[c.ch][static_cast<std::size_t>(c.row)], c.bits);
  }
}

TEST_F(ScreenshotTest, Mode13hIsIndexedWithTheDacAsPalette) {
  pc->mode = kModeVga256;
  // 251 does not divide the 320 pixels of a row, so neighbouring rows start with different indices
  // and a wrong row offset shows.
  for (std::size_t i = 0; i < kWindowSize; ++i)
    pc->video_memory[i] = static_cast<std::uint8_t>(i % 251);
  pc->dac.stored[1] = {1, 2, 3};
  pc->dac.stored[2] = {0x7F, 0x40, 32};  // shown as 63, 0, 32
  const PngFile png = shoot();
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[1], (Rgb8{4, 8, 12}));
  // 32 * 255 / 63 is about 129.5, so the scaling must round, not truncate.
  EXPECT_EQ(png.palette[2], (Rgb8{255, 0, 130}));
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    const DacEntry e = pc->dac.shown(i);
    const auto scale = [](int v) { return static_cast<std::uint8_t>(std::lround(v * 255.0 / 63)); };
    EXPECT_EQ(png.palette[static_cast<std::size_t>(i)], (Rgb8{scale(e.r), scale(e.g), scale(e.b)}));
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    const auto* row = &pc->video_memory[static_cast<std::size_t>(y * kScreenWidth)];
    ASSERT_TRUE(std::equal(row, row + kScreenWidth, png.rows[static_cast<std::size_t>(y)].begin()))
        << "row " << y;
  }
}

TEST_F(ScreenshotTest, TextModeDrawsGlyphsInTheirColours) {
  struct Case {
    const char* name;
    int row, col;
    Cell cell;
    int fg, bg;
  };
  // The low four bits of the attribute are the foreground and the high four the background, so
  // 0xC1 is 1 on 12, with no blinking.
  const Case cases[] = {
      {"yellow A on blue", 0, 0, {0x41, 0x1E}, 14, 1},
      {"bit 7 is a bright background", 3, 10, {0x02, 0xC1}, 1, 12},
      {"blank cell", 12, 40, {' ', 0x07}, 7, 0},
      {"last cell", 24, 79, {0xDB, 0x6F}, 15, 6},
  };
  for (const Case& c : cases) pc->text.at(c.row, c.col) = c.cell;
  const PngFile png = shoot();
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png.bit_depth, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb8 fg = kVgaTextColours[static_cast<std::size_t>(c.fg)];
    const Rgb8 bg = kVgaTextColours[static_cast<std::size_t>(c.bg)];
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        ASSERT_EQ(pixel(png, c.col * 9 + x, c.row * 16 + y), glyph_bit(c.cell.ch, x, y) ? fg : bg)
            << "x " << x << " y " << y;
      }
    }
  }
  EXPECT_EQ(pixel(png, 3, 2), kVgaTextColours[14]);  // the apex of the A
  EXPECT_EQ(pixel(png, 0, 0), kVgaTextColours[1]);
}

TEST_F(ScreenshotTest, NinthColumnRepeatsTheEighthOnlyForLineDrawing) {
  struct Case {
    std::uint8_t ch;
    bool repeats;
  };
  // The repeating codes lie in 0xC0 to 0xDF and include both ends of that range. The other four
  // light their eighth column too, yet their ninth stays background.
  const Case cases[] = {{0xC4, true},  {0xC0, true},  {0xDF, true},  {0xDB, true},
                        {0x08, false}, {0x0A, false}, {0xB1, false}, {0xB2, false}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    pc->text.at(5, static_cast<int>(i) * 2) = Cell{cases[i].ch, 0x4A};  // green on red
  }
  const PngFile png = shoot();
  ASSERT_TRUE(png.ok);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.ch);
    bool eighth_set_somewhere = false;
    for (int y = 0; y < kGlyphHeight; ++y) {
      const bool eighth = glyph_bit(c.ch, 7, y);
      eighth_set_somewhere |= eighth;
      const bool ninth_lit = c.repeats && eighth;
      // The cells stand two columns apart, 18 pixels, and pixel 8 of each is its ninth column.
      EXPECT_EQ(pixel(png, static_cast<int>(i) * 18 + 8, 5 * 16 + y),
                kVgaTextColours[ninth_lit ? 0xA : 0x4])
          << "y " << y;
    }
    // If the glyph never lit its eighth column, the loop above would pass whether or not it was
    // repeated.
    EXPECT_TRUE(eighth_set_somewhere) << "a glyph that cannot show the rule";
  }
}

TEST_F(ScreenshotTest, ShowsNoCursor) {
  pc->text.cursor_row = 10;
  pc->text.cursor_col = 20;
  const PngFile png = shoot();
  ASSERT_TRUE(png.ok);
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      // The untouched cell is all background, so a cursor drawn over it would show.
      ASSERT_EQ(pixel(png, 20 * 9 + x, 10 * 16 + y), kVgaTextColours[0]) << x << "," << y;
    }
  }
}

TEST_F(ScreenshotTest, ReportsAFileItCannotWrite) {
  std::string error;
  EXPECT_FALSE(write_screenshot(*pc, dir.file("missing/shot.png").string(), error));
  EXPECT_NE(error.find("missing/shot.png"), std::string::npos) << error;
}

}  // namespace

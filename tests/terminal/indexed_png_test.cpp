// The indexed PNG read back by libpng: the indices as rows, the colours as its palette.

#include "platform/terminal/indexed_png.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "tests/support/png_file.h"

namespace {

using namespace terminal;

// A palette of 256 different colours that moves with `shift`. For entry 200 and shift 101, v is
// 301 % 256 = 45, giving 45, 210 and 59, the last being 315 cut to 8 bits.
Colours shifted_colours(int shift) {
  Colours c{};
  for (int i = 0; i < 256; ++i) {
    const int v = (i + shift) % 256;
    c[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(v),
                                      static_cast<std::uint8_t>(255 - v),
                                      static_cast<std::uint8_t>(v * 7)};
  }
  return c;
}

TEST(IndexedPng, ReadsBackAsTheIndicesInThePaletteGiven) {
  struct Case {
    int width, height;
  };
  // The fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 random(9);
  for (const Case c : {Case{1, 1}, Case{7, 3}, Case{640, 480}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width * c.height));
    for (std::uint8_t& i : indices) i = static_cast<std::uint8_t>(random());
    // One object serves both palettes: the indices are given once, and with_palette() must change
    // the colours while leaving the rows as they were.
    const IndexedPng png(c.width, c.height, indices);
    for (const int shift : {0, 101}) {
      const PngFile read = read_png_bytes(png.with_palette(shifted_colours(shift)));
      ASSERT_TRUE(read.ok);
      EXPECT_EQ(read.width, static_cast<png_uint_32>(c.width));
      EXPECT_EQ(read.height, static_cast<png_uint_32>(c.height));
      EXPECT_EQ(read.bit_depth, 8);
      EXPECT_EQ(read.color_type, PNG_COLOR_TYPE_PALETTE);
      const Colours wanted = shifted_colours(shift);
      EXPECT_EQ(read.palette, std::vector<Rgb8>(wanted.begin(), wanted.end()));
      std::vector<std::uint8_t> rows;
      for (const auto& row : read.rows) rows.insert(rows.end(), row.begin(), row.end());
      EXPECT_EQ(rows, indices);
    }
  }
}

// Three indices cannot fill 2 x 2. In the second case the empty list does match 0 x 1, so the zero
// width itself has to be refused.
TEST(IndexedPng, IndicesThatDoNotFillTheSizeAreRefused) {
  EXPECT_THROW(IndexedPng(2, 2, std::vector<std::uint8_t>(3)), std::invalid_argument);
  EXPECT_THROW(IndexedPng(0, 1, {}), std::invalid_argument);
}

}  // namespace

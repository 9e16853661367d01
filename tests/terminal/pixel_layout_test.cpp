// Where a pixel image goes: the largest whole scale of 320x240, above the last text row.

#include "platform/terminal/pixel_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace terminal;

TEST(PixelLayout, TheScaleIsTheLargestWholeNumberThatFits) {
  struct Case {
    int width, height, want;
  };
  // The smaller of width / 320 and height / 240, rounded down, decides: 1920x1080 gives 6 and 4,
  // so 4. Zero and negative sizes give 0, meaning that no image fits.
  const std::vector<Case> cases = {
      {320, 240, 1},   {319, 240, 0}, {320, 239, 0},   {640, 480, 2},
      {639, 480, 1},   {640, 479, 1}, {1280, 1024, 4}, {1920, 1080, 4},
      {3840, 2160, 9}, {0, 0, 0},     {-320, 240, 0},  {100000, 240, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(pixel_scale(c.width, c.height), c.want);
  }
}

TEST(PixelLayout, TheImageIsCentredAboveTheLastTextRow) {
  struct Case {
    const char* name;
    int cols, rows;
    CellSize cell;
    std::optional<PixelPlacement> want;
  };
  // The placement lists scale, width, height, left, top, columns, rows. For 80x25 cells of 9x18
  // the 24 usable rows are 432 pixels high, so n = 1. The image takes 320 / 9 = 36 columns and 240
  // / 18 = 14 rows, both rounded up; half of the cells left over, rounded down, gives left 22 and
  // top 5.
  const std::vector<Case> cases = {
      // 40x15 cells of 8x16 above the last row: exactly 320x240.
      {"exactly 320x240", 40, 16, {8, 16}, PixelPlacement{1, 320, 240, 0, 0, 40, 15}},
      {"one row short", 40, 15, {8, 16}, std::nullopt},
      {"one column short", 39, 16, {8, 16}, std::nullopt},
      // kitty's 80x25 of 9x18 under Xvfb: 720 x 432 above the last row.
      {"kitty 80x25", 80, 25, {9, 18}, PixelPlacement{1, 320, 240, 22, 5, 36, 14}},
      // 480 pixels take 27 rows of 18: n = 2 from 28 rows on.
      {"640x480", 80, 28, {9, 18}, PixelPlacement{2, 640, 480, 4, 0, 72, 27}},
      {"big", 200, 60, {10, 20}, PixelPlacement{4, 1280, 960, 36, 5, 128, 48}},
      {"no cell size", 80, 25, {0, 0}, std::nullopt},
      {"one row", 400, 1, {10, 400}, std::nullopt},
      // Never more than a 4K screen's image, however large the terminal says it is.
      {"65535x65535",
       65535,
       65535,
       {8, 16},
       PixelPlacement{12, 3840, 2880, 32527, 32677, 480, 180}},
      {"huge cells",
       65535,
       65535,
       {65535, 65535},
       PixelPlacement{12, 3840, 2880, 32767, 32766, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PixelPlacement> p = place_pixels(c.cols, c.rows, c.cell);
    EXPECT_EQ(p, c.want);
    if (!p) continue;
    // The last text row stays free, hence rows - 1 here but the full width below.
    EXPECT_LE(p->top + p->rows, c.rows - 1);
    EXPECT_LE(p->left + p->cols, c.cols);
    // Cells are counted rounded up: 36 columns of 9 are 324 pixels for an image of 320.
    EXPECT_GE(p->cols * c.cell.width, p->width);
    EXPECT_GE(p->rows * c.cell.height, p->height);
  }
}

TEST(PixelLayout, OnlyWholeScalesOf320x240AreValidPlacements) {
  EXPECT_NO_THROW(check_placement({2, 640, 480, 0, 0, 72, 27}));
  // Scales 0 and -1 agree with their width and height, so multiplying out is not enough to refuse
  // them; the scale must also be positive. The other two get one dimension wrong.
  for (const PixelPlacement& p :
       {PixelPlacement{0, 0, 0, 0, 0, 0, 0}, PixelPlacement{1, 320, 480, 0, 0, 0, 0},
        PixelPlacement{2, 640, 240, 0, 0, 0, 0}, PixelPlacement{-1, -320, -240, 0, 0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(p.scale) + ": " + std::to_string(p.width) + "x" +
                 std::to_string(p.height));
    EXPECT_THROW(check_placement(p), std::invalid_argument);
  }
}

// 200 source rows fill 240 * n image rows, so 5 source rows take 6 * n. At n = 1 one source row in
// each five is shown twice.
TEST(PixelLayout, RowsFollowAFixedPatternOfFiveSourceRowsToSixNImageRows) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const int height = kPixelUnitHeight * n;
    std::vector<int> shown(200, 0);
    for (int y = 0; y < height; ++y) {
      const int s = source_row(y, n);
      ASSERT_GE(s, 0);
      ASSERT_LT(s, 200);
      ++shown[static_cast<std::size_t>(s)];
      if (y > 0) {
        EXPECT_LE(s - source_row(y - 1, n), 1);  // never skips a row
        EXPECT_GE(s, source_row(y - 1, n));
      }
      // The pattern repeats after 6 * n image rows, five source rows further down.
      if (y + 6 * n < height) {
        EXPECT_EQ(source_row(y + 6 * n, n), s + 5);
      }
    }
    for (int count : shown) {
      EXPECT_GE(count, n);
      // This is 6 * n / 5 rounded up: 2 at n = 1, 3 at n = 2, and 6 at n = 5. Together with the
      // lower bound it keeps the repeats spread evenly over the source rows.
      EXPECT_LE(count, (6 * n + 4) / 5);
    }
  }
}

}  // namespace

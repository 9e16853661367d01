/*
 * Finds where the picture goes in a terminal's grid of cells: the largest whole scale comes first,
 * then the cells that covers, then the centring. check_placement() throws when a placement's scale
 * and pixel size disagree.
 */
#include "platform/terminal/pixel_layout.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace terminal {
namespace {

int cells_for(int pixels, int cell) {
  return (pixels + cell - 1) / cell;
}

}  // namespace

int pixel_scale(int width, int height) {
  return std::max(0, std::min(width / kPixelUnitWidth, height / kPixelUnitHeight));
}

void check_placement(const PixelPlacement& placement) {
  if (placement.scale < 1 || placement.width != kPixelUnitWidth * placement.scale ||
      placement.height != kPixelUnitHeight * placement.scale) {
    throw std::invalid_argument("a pixel image is 320n x 240n for a whole n of at least 1");
  }
}

std::optional<PixelPlacement> place_pixels(int cols, int rows, CellSize cell) {
  if (cell.width <= 0 || cell.height <= 0 || cols <= 0 || rows <= 1) return std::nullopt;
  const int usable_rows = rows - 1;
  // Never larger than a 4K screen's image, whatever size the terminal reports.
  const auto area = [](int cells, int cell_size, int most) {
    // Multiplied in 64 bits, as a huge reported size could overflow an int before the cap applies.
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{cells} * cell_size, most));
  };
  const int n = pixel_scale(area(cols, cell.width, kMostPixelWidth),
                            area(usable_rows, cell.height, kMostPixelHeight));
  if (n == 0) return std::nullopt;
  PixelPlacement p;
  p.scale = n;
  p.width = kPixelUnitWidth * n;
  p.height = kPixelUnitHeight * n;
  p.cols = cells_for(p.width, cell.width);
  p.rows = cells_for(p.height, cell.height);
  // With 80x25 cells of 8x16, 640x384 pixels are usable, so n = 1: 40x15 cells at left 20, top 4.
  p.left = (cols - p.cols) / 2;
  p.top = (usable_rows - p.rows) / 2;
  return p;
}

}  // namespace terminal

#pragma once
// Where mode 13h goes in a terminal that shows pixels: the 320x200 frame n times across and
// 1.2n times down (the VGA's 4:3 shape in square pixels) for the largest whole n that fits,
// above the last text row, so that the cursor a pixel image leaves below itself never
// scrolls the screen.

#include <cstdint>
#include <optional>

namespace terminal {

inline constexpr int kPixelUnitWidth = 320;   // the picture at n = 1
inline constexpr int kPixelUnitHeight = 240;  // 200 rows, one in five shown twice
// The largest image sent, as a 4K screen shows it: a reported size beyond costs no more.
inline constexpr int kMostPixelWidth = 3840;
inline constexpr int kMostPixelHeight = 2880;

struct CellSize {
  int width = 0, height = 0;  // pixels
  bool operator==(const CellSize&) const = default;
};

struct PixelPlacement {
  int scale = 0;              // n
  int width = 0, height = 0;  // pixels: 320n x 240n
  int left = 0, top = 0;      // cell of the image's top-left corner, 0-based
  int cols = 0, rows = 0;     // cells the image covers, the last ones maybe in part
  bool operator==(const PixelPlacement&) const = default;
};

// The largest n for which 320n x 240n fits `width` x `height` pixels; 0 when not even 320x240.
int pixel_scale(int width, int height);

// The image centred in a terminal of `cols` x `rows` cells of `cell` pixels, its last pixel
// row above the last text row; nothing when that leaves less than 320x240.
std::optional<PixelPlacement> place_pixels(int cols, int rows, CellSize cell);

// Throws std::invalid_argument unless the placement is one place_pixels() could give:
// the renderers read the frame buffer by scale and size.
void check_placement(const PixelPlacement& placement);

// The frame buffer row shown in row `y` of an image at scale n: five source rows spread
// evenly over every 6n image rows (n = 1: one row in five shown twice).
constexpr int source_row(int y, int scale) {
  return y * 5 / (6 * scale);
}

}  // namespace terminal

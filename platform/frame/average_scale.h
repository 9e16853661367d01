#pragma once
// A picture shrunk by averaging: each output pixel the mean of the area of the picture it
// covers, so a line one pixel thin (the '-' of a menu line, a box rule) still shows instead
// of falling between two output rows.

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture as RGB rows of three bytes a pixel, no padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// `picture` scaled to width x height, each output pixel the average of the area of the
// picture it covers, as RGBA rows `pitch` bytes apart (alpha opaque).
void average_scale(const Picture& picture, int width, int height, std::uint8_t* rgba,
                   std::size_t pitch);

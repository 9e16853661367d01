#include "platform/frame/average_scale.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kOpaque = 0xff;

// Along one axis, how much of each picture pixel one output pixel covers, in units that
// make an output pixel's weights add up to the picture's size: output pixel i spans
// [i * picture, (i + 1) * picture) and picture pixel j spans [j * output, (j + 1) * output).
struct Coverage {
  int first = 0;  // the first picture pixel covered
  std::vector<std::uint32_t> weights;
};

std::vector<Coverage> coverage(int picture, int output) {
  std::vector<Coverage> all(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    const long begin = static_cast<long>(i) * picture;
    const long end = begin + picture;
    Coverage& c = all[static_cast<std::size_t>(i)];
    c.first = static_cast<int>(begin / output);
    for (long j = c.first; j * output < end; ++j) {
      const long overlap = std::min(end, (j + 1) * output) - std::max(begin, j * output);
      c.weights.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  return all;
}

}  // namespace

void average_scale(const Picture& picture, int width, int height, std::uint8_t* rgba,
                   std::size_t pitch) {
  const std::vector<Coverage> across = coverage(picture.width, width);
  const std::vector<Coverage> down = coverage(picture.height, height);
  const auto row_values = static_cast<std::size_t>(width) * 3;
  // Sums across each picture row, then down: at most 255 x 720 x 400, well inside 32 bits.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(picture.height) * row_values);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* src = picture.rgb.data() + static_cast<std::size_t>(y * picture.width * 3);
    std::uint32_t* sum = rows.data() + static_cast<std::size_t>(y) * row_values;
    for (const Coverage& c : across) {
      const std::uint8_t* px = src + static_cast<std::size_t>(c.first) * 3;
      std::uint32_t r = 0, g = 0, b = 0;
      for (std::uint32_t w : c.weights) {
        r += w * px[0];
        g += w * px[1];
        b += w * px[2];
        px += 3;
      }
      *sum++ = r;
      *sum++ = g;
      *sum++ = b;
    }
  }
  const auto total = static_cast<std::uint32_t>(picture.width * picture.height);
  // Division by the area as a multiplication, exact while every sum stays below 2^48 / area
  // (sums reach 256 x area: pictures of up to a million pixels).
  constexpr int kShift = 48;
  const std::uint64_t reciprocal = (std::uint64_t{1} << kShift) / total + 1;
  const auto divided = [reciprocal](std::uint32_t sum) {
    return static_cast<std::uint8_t>((sum * reciprocal) >> kShift);
  };
  std::vector<std::uint32_t> sums(row_values);
  for (int y = 0; y < height; ++y, rgba += pitch) {
    const Coverage& c = down[static_cast<std::size_t>(y)];
    std::fill(sums.begin(), sums.end(), total / 2);  // rounds to nearest
    for (std::size_t k = 0; k < c.weights.size(); ++k) {
      const std::uint32_t* row = rows.data() + (static_cast<std::size_t>(c.first) + k) * row_values;
      // The weight held apart: the compiler cannot tell the two arrays apart.
      const std::uint32_t w = c.weights[k];
      std::uint32_t* out = sums.data();
      for (std::size_t i = 0; i < row_values; ++i) out[i] += w * row[i];
    }
    for (int x = 0; x < width; ++x) {
      const std::uint32_t* sum = sums.data() + static_cast<std::size_t>(x) * 3;
      const std::uint8_t pixel[4] = {divided(sum[0]), divided(sum[1]), divided(sum[2]), kOpaque};
      std::memcpy(rgba + x * 4, pixel, sizeof pixel);
    }
  }
}

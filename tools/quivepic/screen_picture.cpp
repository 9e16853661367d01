// The resampling is exact: in units of 1/w of a source column (1/h of a row), target
// column i covers [i W, (i + 1) W) and source column j covers [j w, (j + 1) w), so every
// overlap is a whole number and each target pixel's weights add up to W H. Sums of
// weight x luma x alpha stay below 2^63 for any picture of at most 4096x4096.

#include "tools/quivepic/screen_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/video.h"

namespace {

constexpr std::int64_t kOpaque = 255;
constexpr std::int64_t kLumaScale = 1000;  // the weights' sum
constexpr std::int64_t kLevels = 256;      // of 8-bit luma

// One target index's sources: each overlapping source index and its weight.
struct Span {
  int first = 0;
  std::vector<std::int64_t> weights;
};

// Target index i of `to` over `from` source indices.
std::vector<Span> spans(int from, int to) {
  std::vector<Span> out(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const std::int64_t lo = std::int64_t{i} * from;
    const std::int64_t hi = lo + from;
    Span& s = out[static_cast<std::size_t>(i)];
    s.first = static_cast<int>(lo / to);
    for (std::int64_t j = s.first; j * to < hi; ++j) {
      s.weights.push_back(std::min(hi, (j + 1) * to) - std::max(lo, j * to));
    }
  }
  return out;
}

std::int64_t luma_1000(const std::uint8_t* px) {
  return 299 * std::int64_t{px[0]} + 587 * std::int64_t{px[1]} + 114 * std::int64_t{px[2]};
}

// The size on the screen: the wider shape, then the largest that fits, never larger.
void screen_size(const RgbaImage& p, int& width, int& height) {
  const double wide = static_cast<double>(p.width) * kPixelShapeNum / kPixelShapeDen;
  const double scale =
      std::min({1.0, kScreenWidth / wide, static_cast<double>(kPictureRows) / p.height});
  width = std::clamp(static_cast<int>(std::lround(wide * scale)), 1, kScreenWidth);
  height = std::clamp(static_cast<int>(std::lround(p.height * scale)), 1, kPictureRows);
}

std::uint8_t level_of(std::int64_t weighted_luma, std::int64_t weighted_alpha, std::int64_t total) {
  if (weighted_alpha == 0) return 0;
  const std::int64_t level =
      weighted_luma * kRolledEntries / (kLevels * kLumaScale * kOpaque * total);
  return static_cast<std::uint8_t>(kFirstRolledEntry + level);
}

}  // namespace

FittedPicture fit_by_luma(const RgbaImage& p) {
  FittedPicture out;
  out.screen = Image(kScreenWidth, kPictureRows);
  screen_size(p, out.width, out.height);
  const std::vector<Span> columns = spans(p.width, out.width);
  const std::vector<Span> rows = spans(p.height, out.height);
  const int left = (kScreenWidth - out.width) / 2;
  const int top = (kPictureRows - out.height) / 2;
  const std::int64_t total = std::int64_t{p.width} * p.height;
  for (int y = 0; y < out.height; ++y) {
    const Span& r = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < out.width; ++x) {
      const Span& c = columns[static_cast<std::size_t>(x)];
      std::int64_t luma = 0, alpha = 0;
      for (std::size_t dy = 0; dy < r.weights.size(); ++dy) {
        const std::uint8_t* row =
            p.rgba.data() + (static_cast<std::size_t>(r.first + static_cast<int>(dy)) * p.width +
                             static_cast<std::size_t>(c.first)) *
                                4;
        for (std::size_t dx = 0; dx < c.weights.size(); ++dx) {
          const std::uint8_t* px = row + dx * 4;
          const std::int64_t weight = r.weights[dy] * c.weights[dx];
          luma += weight * luma_1000(px) * px[3];
          alpha += weight * px[3];
        }
      }
      out.screen.at(left + x, top + y) = level_of(luma, alpha, total);
    }
  }
  out.summary = "scaled " + std::to_string(p.width) + "x" + std::to_string(p.height) + " to " +
                std::to_string(out.width) + "x" + std::to_string(out.height) + ", centred; " +
                std::to_string(kRolledEntries) + " levels of luma";
  return out;
}

std::string indices_refusal(const Image& indices) {
  for (int y = 0; y < indices.height; ++y) {
    for (int x = 0; x < indices.width; ++x) {
      const int v = indices.at(x, y);
      if (v == 0 || (y < kPictureRows && v >= kFirstRolledEntry)) continue;
      std::string why = "index " + std::to_string(v) + " at " + std::to_string(x) + ",";
      why += std::to_string(y);
      why += y >= kPictureRows ? ", in the colour bar's rows" : ", below 16";
      return why +
             "; --indices takes indices 0 and 16-255, and only 0 in rows 182-199 (the "
             "colour bar's)";
    }
  }
  return {};
}

// The resampling is exact: in units of 1/w of a source column (1/h of a row), target
// column i covers [i W, (i + 1) W) and source column j covers [j w, (j + 1) w), so every
// overlap is a whole number and each target pixel's weights add up to W H. Sums of
// weight x luma x alpha, times the 240 levels, stay below 2^63 for any picture of at most
// kMaxPngSide on each side. The sums do not depend on the order of the rows, so an
// interlaced picture's passes add up to the same screen.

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

// One index's overlapping indices of the other size, the first of them and each one's weight.
struct Span {
  int first = 0;
  std::vector<std::int64_t> weights;
};

// For each of `to` indices, the `from` indices it overlaps.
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

constexpr std::int64_t kLargestSum =
    std::int64_t{kMaxPngSide} * kMaxPngSide * (kLevels - 1) * kLumaScale * kOpaque;
static_assert(kLargestSum < INT64_MAX / kRolledEntries, "the sums fit in 64 bits");

std::int64_t luma_1000(const std::uint8_t* px) {
  return 299 * std::int64_t{px[0]} + 587 * std::int64_t{px[1]} + 114 * std::int64_t{px[2]};
}

// The size on the screen: the wider shape, then the largest that fits, never larger.
void screen_size(int source_width, int source_height, int& width, int& height) {
  const double wide = static_cast<double>(source_width) * kPixelShapeNum / kPixelShapeDen;
  const double scale =
      std::min({1.0, kScreenWidth / wide, static_cast<double>(kPictureRows) / source_height});
  width = std::clamp(static_cast<int>(std::lround(wide * scale)), 1, kScreenWidth);
  height = std::clamp(static_cast<int>(std::lround(source_height * scale)), 1, kPictureRows);
}

std::uint8_t level_of(std::int64_t weighted_luma, std::int64_t weighted_alpha, std::int64_t total) {
  if (weighted_alpha == 0) return 0;
  const std::int64_t level =
      weighted_luma * kRolledEntries / (kLevels * kLumaScale * kOpaque * total);
  return static_cast<std::uint8_t>(kFirstRolledEntry + level);
}

// Each screen pixel's weighted sums of luma x alpha and of alpha, added to a row at a time.
class LumaSums {
 public:
  LumaSums(int source_width, int source_height)
      : source_width_(source_width), source_height_(source_height) {
    screen_size(source_width, source_height, width_, height_);
    // Each source index's screen indices: the overlaps seen from the other side.
    columns_ = spans(width_, source_width);
    rows_ = spans(height_, source_height);
    total_ = std::int64_t{source_width} * source_height;
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    luma_.assign(pixels, 0);
    alpha_.assign(pixels, 0);
    row_luma_.assign(static_cast<std::size_t>(width_), 0);
    row_alpha_.assign(static_cast<std::size_t>(width_), 0);
  }

  void add(const RgbaRow& row) {
    std::fill(row_luma_.begin(), row_luma_.end(), 0);
    std::fill(row_alpha_.begin(), row_alpha_.end(), 0);
    int x = row.first_x;
    for (std::size_t at = 0; at < row.rgba.size(); at += 4, x += row.x_step) {
      const std::uint8_t* px = row.rgba.data() + at;
      if (px[3] == 0) continue;
      const std::int64_t luma = luma_1000(px) * px[3];
      const Span& c = columns_[static_cast<std::size_t>(x)];
      for (std::size_t dx = 0; dx < c.weights.size(); ++dx) {
        const auto sx = static_cast<std::size_t>(c.first) + dx;
        row_luma_[sx] += c.weights[dx] * luma;
        row_alpha_[sx] += c.weights[dx] * px[3];
      }
    }
    const Span& r = rows_[static_cast<std::size_t>(row.y)];
    for (std::size_t dy = 0; dy < r.weights.size(); ++dy) {
      const std::size_t line = (static_cast<std::size_t>(r.first) + dy) * row_luma_.size();
      for (std::size_t sx = 0; sx < row_luma_.size(); ++sx) {
        luma_[line + sx] += r.weights[dy] * row_luma_[sx];
        alpha_[line + sx] += r.weights[dy] * row_alpha_[sx];
      }
    }
  }

  FittedPicture picture() const {
    FittedPicture out;
    out.screen = Image(kScreenWidth, kPictureRows);
    out.width = width_;
    out.height = height_;
    const int left = (kScreenWidth - width_) / 2;
    const int top = (kPictureRows - height_) / 2;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                               static_cast<std::size_t>(x);
        out.screen.at(left + x, top + y) = level_of(luma_[at], alpha_[at], total_);
      }
    }
    out.summary = "scaled " + std::to_string(source_width_) + "x" + std::to_string(source_height_) +
                  " to " + std::to_string(width_) + "x" + std::to_string(height_) + ", centred; " +
                  std::to_string(kRolledEntries) + " levels of luma";
    return out;
  }

 private:
  int source_width_;
  int source_height_;
  int width_ = 0;
  int height_ = 0;
  std::int64_t total_ = 0;
  std::vector<Span> columns_;
  std::vector<Span> rows_;
  std::vector<std::int64_t> luma_, alpha_;          // the screen's pixels, row by row
  std::vector<std::int64_t> row_luma_, row_alpha_;  // one source row's, by screen column
};

}  // namespace

FittedPicture fit_by_luma(RgbaPngRows& picture) {
  LumaSums sums(picture.width(), picture.height());
  RgbaRow row;
  while (picture.next(row)) sums.add(row);
  return sums.picture();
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

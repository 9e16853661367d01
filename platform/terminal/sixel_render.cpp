#include "platform/terminal/sixel_render.h"

#include <string_view>
#include <vector>

#include "platform/terminal/escape_codes.h"
#include "platform/video.h"

namespace terminal {
namespace {

// Aspect 1:1 (9), pixels not drawn keep what is there (1): every pixel is drawn anyway,
// so nothing is cleared first and an update never flashes the background.
constexpr char kEmptySixel = '?';  // a sixel's six bits are added to it
constexpr int kBandRows = 6;

void append_run(std::string& out, int count, char sixel) {
  if (count > 3) {
    out.push_back('!');
    append_number(out, static_cast<unsigned>(count));
    out.push_back(sixel);
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One band of six image rows at a time: which columns each colour index covers there, and
// in which of the six rows, then each colour's sixels as runs.
class BandEncoder {
 public:
  BandEncoder(std::string& out, std::array<bool, 256>& used, int scale)
      : out_(out), used_(used), scale_(scale) {}

  void band(const std::uint8_t* pixels, int first_row) {
    collect(pixels, first_row);
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (i > 0) out_.push_back('$');  // back to the band's first column
      emit(order_[i]);
    }
    order_.clear();
  }

 private:
  struct Mark {
    int x;
    std::uint8_t bits;
  };
  struct SourceRow {
    const std::uint8_t* pixels;
    std::uint8_t bits;  // the band rows that show it
  };

  // The band's rows grouped by the frame buffer row they show; consecutive rows repeat one.
  std::vector<SourceRow> source_rows(const std::uint8_t* pixels, int first_row) const {
    std::vector<SourceRow> rows;
    int last = -1;
    for (int k = 0; k < kBandRows; ++k) {
      const int y = source_row(first_row + k, scale_);
      if (y != last) rows.push_back({pixels + y * kScreenWidth, 0});
      rows.back().bits = static_cast<std::uint8_t>(rows.back().bits | 1 << k);
      last = y;
    }
    return rows;
  }

  void collect(const std::uint8_t* pixels, int first_row) {
    const std::vector<SourceRow> rows = source_rows(pixels, first_row);
    for (int x = 0; x < kScreenWidth; ++x) {
      for (const SourceRow& row : rows) {
        const std::uint8_t c = row.pixels[x];
        std::vector<Mark>& marks = marks_[c];
        if (marks.empty()) order_.push_back(c);
        if (!marks.empty() && marks.back().x == x) {
          marks.back().bits = static_cast<std::uint8_t>(marks.back().bits | row.bits);
        } else {
          marks.push_back({x, row.bits});
        }
      }
    }
  }

  void emit(std::uint8_t colour) {
    used_[colour] = true;
    out_.push_back('#');
    append_number(out_, colour);
    std::vector<Mark>& marks = marks_[colour];
    int column = 0;  // in source pixels
    for (std::size_t i = 0; i < marks.size();) {
      const Mark first = marks[i];
      std::size_t n = 1;
      while (i + n < marks.size() && marks[i + n].bits == first.bits &&
             marks[i + n].x == first.x + static_cast<int>(n)) {
        ++n;
      }
      if (first.x > column) append_run(out_, (first.x - column) * scale_, kEmptySixel);
      append_run(out_, static_cast<int>(n) * scale_, static_cast<char>(kEmptySixel + first.bits));
      column = first.x + static_cast<int>(n);
      i += n;
    }
    marks.clear();
  }

  std::string& out_;
  std::array<bool, 256>& used_;
  int scale_;
  std::array<std::vector<Mark>, 256> marks_;
  std::vector<std::uint8_t> order_;
};

}  // namespace

SixelImage::SixelImage(const std::uint8_t* pixels, const PixelPlacement& placement)
    : placement_(placement) {
  check_placement(placement);
  BandEncoder encoder(data_, used_, placement.scale);
  for (int y = 0; y < placement.height; y += kBandRows) {
    if (y > 0) data_.push_back('-');  // the next band, from the first column
    encoder.band(pixels, y);
  }
}

std::string SixelImage::render(const Colours& colours) const {
  std::string out;
  out.reserve(data_.size() + 256 * 16 + 64);
  append_cursor_to(out, placement_.top, placement_.left);
  out += kSixelStart;
  out += "\"1;1;";  // raster attributes: square pixels, then the size
  append_number(out, static_cast<unsigned>(placement_.width));
  out.push_back(';');
  append_number(out, static_cast<unsigned>(placement_.height));
  for (unsigned i = 0; i < 256; ++i) {
    if (!used_[i]) continue;
    const Rgb8 c = colours[i];
    out.push_back('#');
    append_number(out, i);
    out += ";2;";
    append_number(out, static_cast<unsigned>(sixel_percent(c.r)));
    out.push_back(';');
    append_number(out, static_cast<unsigned>(sixel_percent(c.g)));
    out.push_back(';');
    append_number(out, static_cast<unsigned>(sixel_percent(c.b)));
  }
  out += data_;
  out += kStringTerminator;
  return out;
}

}  // namespace terminal

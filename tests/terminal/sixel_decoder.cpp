/*
 * Reads a sixel DCS string back into one register number per pixel and a table of register
 * percentages. decode_sixel strips the introducer and terminator, then a Reader hands it the body
 * by byte or by number while a column, a band and a current register say where and with what the
 * next sixel draws. The pixel array is sized from the raster attributes before any drawing, so
 * without them each set bit counts as outside. Syntax it does not accept throws SixelError, and no
 * partial image comes back.
 */
#include "sixel_decoder.h"

#include <string>

namespace {

constexpr char kFirstSixel = '?';
constexpr char kLastSixel = '~';
constexpr int kRgbSpace = 2;

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool done() const { return at_ >= s_.size(); }
  char peek() const { return done() ? '\0' : s_[at_]; }
  char take() { return s_[at_++]; }
  bool digit() const { return peek() >= '0' && peek() <= '9'; }
  int number() {
    if (!digit()) throw SixelError("number expected at " + std::to_string(at_));
    int v = 0;
    while (digit()) v = v * 10 + (take() - '0');
    return v;
  }
  // Numbers separated by ';'.
  std::vector<int> numbers() {
    std::vector<int> v{number()};
    while (peek() == ';') {
      take();
      v.push_back(number());
    }
    return v;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

Rgb8 DecodedSixel::colour(int reg) const {
  const std::array<int, 3>& p = percent.at(reg);
  // Adding 50 rounds to the nearest: 50 percent gives 12800 / 100 = 128, and 100 percent gives
  // 255.
  auto eight = [](int v) { return static_cast<std::uint8_t>((v * 255 + 50) / 100); };
  return {eight(p[0]), eight(p[1]), eight(p[2])};
}

DecodedSixel decode_sixel(std::string_view image) {
  if (!image.starts_with("\x1bP") || !image.ends_with("\x1b\\")) {
    throw SixelError("not a DCS string");
  }
  const std::size_t q = image.find('q');
  if (q == std::string_view::npos) throw SixelError("no q");
  DecodedSixel d;
  // A view into the caller's buffer, valid only as long as that lives; the pixels and percentages
  // are copies.
  d.parameters = image.substr(2, q - 2);
  Reader r(image.substr(q + 1, image.size() - q - 3));
  if (r.peek() == '"') {
    r.take();
    const std::vector<int> raster = r.numbers();
    if (raster.size() != 4) throw SixelError("raster attributes need four numbers");
    d.aspect_numerator = raster[0];
    d.aspect_denominator = raster[1];
    d.width = raster[2];
    d.height = raster[3];
  }
  d.pixels.assign(static_cast<std::size_t>(d.width * d.height), -1);
  int x = 0, band = 0, reg = 0;
  auto draw = [&](char sixel, int count) {
    for (int i = 0; i < count; ++i, ++x) {
      for (int bit = 0; bit < 6; ++bit) {
        // Bit 0 is the band's top row: '@' is '?' + 1 and sets only that row, while '?' draws
        // nothing but still advances x.
        if (((sixel - kFirstSixel) >> bit & 1) == 0) continue;
        const int y = band * 6 + bit;
        if (x >= d.width || y >= d.height) {
          d.drawn_outside = true;
          continue;
        }
        int& p = d.pixels[static_cast<std::size_t>(y * d.width + x)];
        if (p != -1) ++d.overdrawn;
        p = reg;
      }
    }
  };
  while (!r.done()) {
    const char c = r.take();
    if (c == '#') {
      const std::vector<int> v = r.numbers();
      reg = v[0];
      // A lone number only selects a register; a five-number definition also leaves its register
      // selected.
      if (v.size() == 1) continue;
      if (v.size() != 5 || v[1] != kRgbSpace) throw SixelError("only RGB definitions");
      for (int k = 2; k < 5; ++k) {
        if (v[static_cast<std::size_t>(k)] > 100) throw SixelError("percent above 100");
      }
      d.percent[reg] = {v[2], v[3], v[4]};
    } else if (c == '!') {
      const int count = r.number();
      const char sixel = r.take();
      if (sixel < kFirstSixel || sixel > kLastSixel) throw SixelError("repeat of no sixel");
      draw(sixel, count);
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c >= kFirstSixel && c <= kLastSixel) {
      draw(c, 1);
    } else {
      throw SixelError(std::string("unexpected byte ") + std::to_string(static_cast<int>(c)));
    }
  }
  return d;
}

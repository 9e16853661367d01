// quivepic encode with PNGs of every kind libpng reads: what reaches the screen after a
// decode, against the rule: mode 13h's pixel shape, scaled down to fit 320x182 and
// centred, luma in 240 steps onto entries 16-255, 0 for the border and the transparent.

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/quivepic/tool_in_process.h"
#include "tests/support/temp_dir.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/png_io.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG as libpng writes it from raw rows of samples, `bit_depth` bits each.
struct PngFixture {
  int width = 1;
  int height = 1;
  int colour_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  std::vector<Bytes> rows;         // packed as the file holds them, 16-bit big-endian
  std::vector<png_color> palette;  // for indexed
  Bytes trns_alpha;                // indexed: alpha per entry
  std::optional<png_color_16> trns_colour;
  bool interlaced = false;
};

void append_to(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void flush_nothing(png_structp) {}

bool write_rows(png_structp png, png_infop info, const PngFixture& s, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height),
               s.bit_depth, s.colour_type, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) {
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  }
  if (!s.trns_alpha.empty()) {
    png_set_tRNS(png, info, s.trns_alpha.data(), static_cast<int>(s.trns_alpha.size()), nullptr);
  }
  if (s.trns_colour) png_set_tRNS(png, info, nullptr, 0, &*s.trns_colour);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

Bytes png_bytes(const PngFixture& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append_to, flush_nothing);
  std::vector<Bytes> rows = s.rows;
  std::vector<png_bytep> pointers;
  pointers.reserve(rows.size());
  for (Bytes& r : rows) pointers.push_back(r.data());
  const bool ok = write_rows(png, info, s, pointers.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("cannot write the fixture PNG");
  return out;
}

int channels_of(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Every pixel the same samples, packed at the given bit depth.
PngFixture uniform(int w, int h, int colour_type, int bit_depth,
                   const std::vector<unsigned>& samples) {
  PngFixture s{w, h, colour_type, bit_depth, {}, {}, {}, {}};
  const int channels = channels_of(colour_type);
  EXPECT_EQ(static_cast<int>(samples.size()), channels);
  const std::size_t row_bits = static_cast<std::size_t>(w * channels * bit_depth);
  Bytes row((row_bits + 7) / 8, 0);
  std::size_t bit = 0;
  for (int x = 0; x < w; ++x) {
    for (unsigned v : samples) {
      if (bit_depth == 16) {
        row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
        row[bit / 8 + 1] = static_cast<std::uint8_t>(v & 0xFF);
      } else {
        const std::size_t shift = 8 - bit_depth - bit % 8;
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << shift));
      }
      bit += static_cast<std::size_t>(bit_depth);
    }
  }
  s.rows.assign(static_cast<std::size_t>(h), row);
  return s;
}

// The rule for one opaque-or-not 8-bit colour: over black by its alpha, then the luma's
// step among 240.
std::uint8_t level_of(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  if (a == 0) return 0;
  const double luma = (299.0 * r + 587.0 * g + 114.0 * b) / 1000.0 * a / 255.0;
  return static_cast<std::uint8_t>(16 + static_cast<int>(luma * 240.0 / 256.0));
}

class EncodePng : public testing::Test {
 protected:
  std::string path(const char* name) const { return dir.file(name).string(); }

  // The screen's 320x200 indices after encode and decode; the line encode printed.
  Image through_the_tool(const Bytes& png, std::vector<std::string> options = {}) {
    write_file_replacing(path("in.png"), png);
    std::vector<std::string> args{"encode", path("in.png"), path("OUT.PIC")};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome encoded = quivepic(args);
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    summary = encoded.out;
    const Outcome decoded = quivepic({"decode", path("OUT.PIC"), path("out.png")});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    return decode_indexed_png(read_whole_file(path("out.png")), 320, 200);
  }

  TempDir dir;
  std::string summary;
};

// `level` in the rectangle, 0 everywhere else.
void expect_rectangle(const Image& screen, int left, int top, int w, int h, std::uint8_t level) {
  ASSERT_EQ(screen.width, 320);
  ASSERT_EQ(screen.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= left && x < left + w && y >= top && y < top + h;
      ASSERT_EQ(screen.at(x, y), inside ? level : 0) << "at " << x << "," << y;
    }
  }
}

// 40x30 is 48x30 in mode 13h's pixels: it fits, centred at 136,76.
TEST_F(EncodePng, EveryKindOfPngByItsLuma) {
  constexpr int kW = 40, kH = 30;
  auto indexed = [](int depth, png_color colour, Bytes alpha = {}) {
    PngFixture s = uniform(kW, kH, PNG_COLOR_TYPE_PALETTE, depth, {1});
    s.palette = {{9, 9, 9}, colour};
    s.trns_alpha = std::move(alpha);
    return s;
  };
  auto interlaced = [](PngFixture s) {
    s.interlaced = true;
    return s;
  };
  struct Case {
    const char* name;
    PngFixture png;
    std::uint8_t level;
  };
  const Case cases[] = {
      {"grey 1-bit", uniform(kW, kH, PNG_COLOR_TYPE_GRAY, 1, {1}), level_of(255, 255, 255)},
      {"grey 2-bit", uniform(kW, kH, PNG_COLOR_TYPE_GRAY, 2, {2}), level_of(170, 170, 170)},
      {"grey 4-bit", uniform(kW, kH, PNG_COLOR_TYPE_GRAY, 4, {9}), level_of(153, 153, 153)},
      {"grey 8-bit", uniform(kW, kH, PNG_COLOR_TYPE_GRAY, 8, {200}), level_of(200, 200, 200)},
      // 0x12F0 is 18.86 in 8 bits: scaled, not cut to its high byte.
      {"grey 16-bit", uniform(kW, kH, PNG_COLOR_TYPE_GRAY, 16, {0x12F0}), level_of(19, 19, 19)},
      {"grey and alpha 8-bit", uniform(kW, kH, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {255, 128}),
       level_of(255, 255, 255, 128)},
      {"grey and alpha 16-bit",
       uniform(kW, kH, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {200 * 257, 51 * 257}),
       level_of(200, 200, 200, 51)},
      {"RGB 8-bit", uniform(kW, kH, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0}), level_of(255, 0, 0)},
      {"RGB 16-bit", uniform(kW, kH, PNG_COLOR_TYPE_RGB, 16, {0, 100 * 257, 0}),
       level_of(0, 100, 0)},
      {"RGBA 8-bit", uniform(kW, kH, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 250, 200}),
       level_of(10, 20, 250, 200)},
      {"RGBA 16-bit", uniform(kW, kH, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0, 0, 65535, 65535}),
       level_of(0, 0, 255)},
      {"indexed 1-bit", indexed(1, {0, 255, 255}), level_of(0, 255, 255)},
      {"indexed 2-bit", indexed(2, {40, 80, 120}), level_of(40, 80, 120)},
      {"indexed 4-bit", indexed(4, {250, 250, 0}), level_of(250, 250, 0)},
      {"indexed 8-bit with tRNS", indexed(8, {255, 255, 255}, {255, 64}),
       level_of(255, 255, 255, 64)},
      {"RGB 8-bit interlaced", interlaced(uniform(kW, kH, PNG_COLOR_TYPE_RGB, 8, {9, 99, 199})),
       level_of(9, 99, 199)},
      {"black", uniform(kW, kH, PNG_COLOR_TYPE_GRAY, 8, {0}), 16},
      {"white", uniform(kW, kH, PNG_COLOR_TYPE_RGB, 8, {255, 255, 255}), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image screen = through_the_tool(png_bytes(c.png));
    expect_rectangle(screen, 136, 76, 48, 30, c.level);
    EXPECT_EQ(summary, "scaled 40x30 to 48x30, centred; 240 levels of luma\n");
  }
}

// The left half clear by alpha, by a tRNS colour or by a tRNS entry, the right half white:
// 20 source columns are 24 on the screen, the clear ones 0 like the border, not black's 16.
TEST_F(EncodePng, TransparentAreasTakeTheBordersIndex) {
  auto halves = [](int colour_type, Bytes clear, Bytes white) {
    PngFixture s{40, 30, colour_type, 8, {}, {}, {}, {}};
    Bytes row;
    for (int x = 0; x < 40; ++x)
      row.insert(row.end(), x < 20 ? clear.begin() : white.begin(),
                 x < 20 ? clear.end() : white.end());
    s.rows.assign(30, row);
    return s;
  };
  PngFixture rgba = halves(PNG_COLOR_TYPE_RGB_ALPHA, {255, 255, 255, 0}, {255, 255, 255, 255});
  PngFixture keyed = halves(PNG_COLOR_TYPE_GRAY, {77}, {255});
  keyed.trns_colour = png_color_16{0, 0, 0, 0, 77};
  PngFixture entry = halves(PNG_COLOR_TYPE_PALETTE, {0}, {1});
  entry.palette = {{200, 200, 200}, {255, 255, 255}};
  entry.trns_alpha = {0};
  for (const PngFixture* png : {&rgba, &keyed, &entry}) {
    SCOPED_TRACE(png->colour_type);
    const Image screen = through_the_tool(png_bytes(*png));
    expect_rectangle(screen, 160, 76, 24, 30, 255);
  }
}

// Sizes worked by hand: 6/5 as wide, then the largest that fits 320x182, never larger.
TEST_F(EncodePng, ScaledToFitAndCentred) {
  struct Case {
    int w, h;
    int left, top, shown_w, shown_h;
  };
  const Case cases[] = {
      {1024, 768, 14, 0, 291, 182},  // 1228.8 wide: the height decides
      {2000, 100, 0, 84, 320, 13},   // 2400 wide: the width decides, 13.3 high
      {100, 400, 132, 0, 55, 182},   // tall: 54.6 wide
      {10, 10, 154, 86, 12, 10},     // small: only the pixel shape
      {1, 1, 159, 90, 1, 1},         // 1.2 wide is one pixel
      {266, 182, 0, 0, 319, 182},    // 319.2: as wide as it may be
      {4096, 4096, 51, 0, 218, 182}, {16384, 16, 0, 90, 320, 1},  // the longest side taken
      {16, 16384, 159, 0, 1, 182},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Image screen =
        through_the_tool(png_bytes(uniform(c.w, c.h, PNG_COLOR_TYPE_GRAY, 1, {1})));
    expect_rectangle(screen, c.left, c.top, c.shown_w, c.shown_h, 255);
    EXPECT_EQ(summary, "scaled " + std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                           std::to_string(c.shown_w) + "x" + std::to_string(c.shown_h) +
                           ", centred; 240 levels of luma\n");
  }
}

// Adam7's passes bring each pixel in its own place: an interlaced picture of uneven
// greys gives the screen its plain copy gives, shrunk, kept or widened, and for sizes that
// leave some passes empty.
TEST_F(EncodePng, InterlacedPicturesGiveTheScreenOfTheirPlainCopy) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{1, 1}, {3, 2}, {5, 9}, {40, 30}, {265, 5}, {500, 364}, {1001, 777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    PngFixture plain{c.w, c.h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, {}, {}, {}};
    for (int y = 0; y < c.h; ++y) {
      Bytes row;
      for (int x = 0; x < c.w; ++x) {
        row.push_back(static_cast<std::uint8_t>((x * 37 + y * 91 + x * y) % 256));
        row.push_back(static_cast<std::uint8_t>((x + y) % 3 == 1 ? 0 : 255 - (x * y) % 200));
      }
      plain.rows.push_back(row);
    }
    PngFixture interlaced = plain;
    interlaced.interlaced = true;
    const Image want = through_the_tool(png_bytes(plain));
    const std::string want_summary = summary;
    EXPECT_EQ(through_the_tool(png_bytes(interlaced)), want);
    EXPECT_EQ(summary, want_summary);
  }
}

// Five source columns are exactly six on the screen, so blocks of five keep their value:
// all 256 greys, 53 to a row, show every one of the 240 steps in its place.
TEST_F(EncodePng, GreysFallIntoTwoHundredAndFortyEqualSteps) {
  constexpr int kBlocks = 53;
  constexpr int kRows = 5;
  PngFixture s{kBlocks * 5, kRows, PNG_COLOR_TYPE_GRAY, 8, {}, {}, {}, {}};
  for (int y = 0; y < kRows; ++y) {
    Bytes row;
    for (int b = 0; b < kBlocks; ++b) {
      row.insert(row.end(), 5, static_cast<std::uint8_t>(std::min(255, y * kBlocks + b)));
    }
    s.rows.push_back(row);
  }
  const Image screen = through_the_tool(png_bytes(s));
  EXPECT_EQ(summary, "scaled 265x5 to 318x5, centred; 240 levels of luma\n");
  std::vector<int> seen(256, 0);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kBlocks * 6; ++x) {
      const int grey = std::min(255, y * kBlocks + x / 6);
      const std::uint8_t got = screen.at(1 + x, 88 + y);
      ASSERT_EQ(got, 16 + grey * 240 / 256) << "grey " << grey;
      ++seen[got];
    }
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(seen[i] > 0, i >= 16) << "entry " << i;
}

// Scaled down by areas: rows of black and white two by two become one grey half way.
// 500x364 is 600x364 wide, half of it fits: 300x182.
TEST_F(EncodePng, ScalingDownAveragesAreas) {
  PngFixture s{500, 364, PNG_COLOR_TYPE_GRAY, 8, {}, {}, {}, {}};
  for (int y = 0; y < 364; ++y) s.rows.push_back(Bytes(500, y % 2 == 0 ? 0 : 255));
  const Image screen = through_the_tool(png_bytes(s));
  expect_rectangle(screen, 10, 0, 300, 182, level_of(127, 127, 127));
  // Half opaque white beside fully transparent: the mean alpha, over black.
  PngFixture half{500, 364, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, {}, {}, {}};
  for (int y = 0; y < 364; ++y) {
    Bytes row;
    for (int x = 0; x < 500; ++x) {
      row.push_back(255);
      row.push_back(y % 2 == 0 ? 0 : 255);
    }
    half.rows.push_back(row);
  }
  expect_rectangle(through_the_tool(png_bytes(half)), 10, 0, 300, 182, level_of(127, 127, 127));
}

// With --indices an indexed PNG is the screen as it is; decode then encode gives each
// shipped picture back byte for byte.
TEST_F(EncodePng, ShippedPicturesComeBackByteForByte) {
  for (char digit = '1'; digit <= '9'; ++digit) {
    const std::string name = std::string("QUIV000") + digit + ".PIC";
    SCOPED_TRACE(name);
    const std::string shipped = std::string(QUIVEOPT_BINARY_DIR) + "/quiveopt-data/" + name;
    ASSERT_EQ(quivepic({"decode", shipped, path("pic.png")}).status, 0);
    const Outcome encoded =
        quivepic({"encode", "--indices", path("pic.png"), path("again.pic"), "--ident", "QP"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, "took 320x200 indices as they are, at the top left\n");
    EXPECT_EQ(read_whole_file(path("again.pic")), read_whole_file(shipped));
  }
}

}  // namespace

// quivepic: the size of the nine pictures as .PIC, as PCX RLE (the era's format) and as PNG
// at zlib level 9, the encoder's speed on a full screen, and an RGBA PNG's way to the screen
// (read row by row, scaled and taken by luma) from 320x200 up to 4096x4096.

#include <benchmark/benchmark.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/fractals.h"
#include "tools/quivepic/png_io.h"
#include "tools/quivepic/screen_picture.h"

namespace {

constexpr int kPcxLongestRun = 63;
constexpr std::uint8_t kPcxRunFlag = 0xC0;
constexpr std::size_t kPcxHeader = 128;
constexpr std::size_t kPcxPalette = 769;  // 0Ch and 256 RGB triples

const std::vector<Image>& pictures() {
  static const std::vector<Image> all = [] {
    std::vector<Image> v;
    for (int n = 1; n <= kPictureCount; ++n) v.push_back(render_picture(n));
    return v;
  }();
  return all;
}

// PCX's run-length coding: runs of up to 63 per scan line, two bytes each, except that a
// single pixel below C0h is one byte.
std::size_t pcx_rle_bytes(const Image& image) {
  std::size_t bytes = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width;) {
      const std::uint8_t v = image.at(x, y);
      int n = 1;
      while (x + n < image.width && n < kPcxLongestRun && image.at(x + n, y) == v) ++n;
      bytes += n == 1 && v < kPcxRunFlag ? 1 : 2;
      x += n;
    }
  }
  return bytes;
}

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void flush(png_structp) {}

bool write_png9(png_structp png, png_infop info, const Image& image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(i), static_cast<png_byte>(i)};
  }
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The same pixels as an indexed PNG with a full palette, zlib level 9.
std::size_t png9_bytes(const Image& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, flush);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  std::vector<std::uint8_t> pixels = image.pixels;
  for (int y = 0; y < image.height; ++y) rows[y] = pixels.data() + y * image.width;
  const bool ok = write_png9(png, info, image, rows.data());
  png_destroy_write_struct(&png, &info);
  return ok ? out.size() : 0;
}

void BM_PictureSizes(benchmark::State& state) {
  const Image& image = pictures()[static_cast<std::size_t>(state.range(0) - 1)];
  std::size_t pic = 0;
  for (auto _ : state) {
    pic = encode_picture(image, "QP").size();
    benchmark::DoNotOptimize(pic);
  }
  const std::size_t pcx = pcx_rle_bytes(image);
  const std::size_t png = png9_bytes(image);
  state.counters["pic"] = static_cast<double>(pic);
  state.counters["pcx_rle"] = static_cast<double>(pcx);
  state.counters["pcx_file"] = static_cast<double>(kPcxHeader + pcx + kPcxPalette);
  state.counters["png9"] = static_cast<double>(png);
  state.counters["pic/pcx"] = static_cast<double>(pic) / static_cast<double>(pcx);
  state.counters["pic/png9"] = static_cast<double>(pic) / static_cast<double>(png);
  state.SetLabel(picture_title(static_cast<int>(state.range(0))));
  if (pic >= pcx) state.SkipWithError("the .PIC is not smaller than PCX RLE");
}
BENCHMARK(BM_PictureSizes)->DenseRange(1, kPictureCount)->Unit(benchmark::kMillisecond);

// A whole 320x200 screen of picture: the picture, its top rows repeated below it.
void BM_EncodeFullScreen(benchmark::State& state) {
  const Image& picture = pictures()[static_cast<std::size_t>(state.range(0) - 1)];
  Image screen(320, 200);
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) screen.at(x, y) = picture.at(x, y % picture.height);
  }
  for (auto _ : state) benchmark::DoNotOptimize(encode_picture(screen, "QP"));
  state.SetLabel(picture_title(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EncodeFullScreen)->DenseRange(1, kPictureCount)->Unit(benchmark::kMillisecond);

// An RGBA PNG of every colour and alpha in turn, as libpng writes it at its default level.
std::vector<std::uint8_t> rgba_png(int w, int h) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
  }
  return png_of_pixels(w, h, PNG_FORMAT_RGBA, pixels);
}

void BM_PngByLuma(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const std::vector<std::uint8_t> png = rgba_png(w, h);
  int shown = 0;
  for (auto _ : state) {
    RgbaPngRows rows(png);
    const FittedPicture fitted = fit_by_luma(rows);
    shown = fitted.width * fitted.height;
    benchmark::DoNotOptimize(fitted.screen.pixels.data());
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
  state.counters["source_pixels"] = static_cast<double>(w) * h;
  state.counters["shown_pixels"] = shown;
  state.counters["source_pixels_per_s"] =
      benchmark::Counter(static_cast<double>(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PngByLuma)
    ->Args({320, 200})
    ->Args({1024, 768})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

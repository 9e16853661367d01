#pragma once
// PNG in and out for quivepic: any PNG libpng reads comes in as 8-bit RGBA one row at a
// time, an indexed one also as its indices; 8-bit indexed with a palette goes out. What a
// read holds is bounded by the limits below, whatever the header says.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/image.h"

// A PNG that cannot be taken; what() says why.
struct PngError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest side taken by luma.
inline constexpr int kMaxPngSide = 16384;
// The most image data a PNG taken by luma may inflate to, its rows as the file holds them:
// a 16384x16384 picture at 8 bits a channel with alpha. A small file that claims more (a
// decompression bomb) is refused before any of it is inflated.
inline constexpr std::uint64_t kMaxPngImageBytes = std::uint64_t{1} << 30;

// One row of pixels as 8-bit R, G, B and alpha: 16-bit values scaled to 8 bits, grey spread
// to R, G and B, a palette looked up, a tRNS chunk made alpha, no alpha opaque. An interlaced
// PNG comes a pass at a time, so a row holds every `x_step`th pixel from `first_x` on.
struct RgbaRow {
  int y = 0;
  int first_x = 0;
  int x_step = 1;
  std::span<const std::uint8_t> rgba;  // 4 bytes a pixel
};

class PngReader;

// A PNG read row by row as 8-bit RGBA, from memory or as it comes from a file: it holds one
// row at a time. Throws PngError for damaged or cut data, past kMaxPngSide on either side and
// past kMaxPngImageBytes; the size is checked from the header, before any row is read.
class RgbaPngRows {
 public:
  explicit RgbaPngRows(std::span<const std::uint8_t> data);
  explicit RgbaPngRows(InputFile& file);
  ~RgbaPngRows();
  RgbaPngRows(const RgbaPngRows&) = delete;
  RgbaPngRows& operator=(const RgbaPngRows&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // The next row, every pixel of the picture once in all; false after the last.
  bool next(RgbaRow& row);

 private:
  void start();

  std::unique_ptr<PngReader> reader_;
  int width_ = 0;
  int height_ = 0;
  int passes_ = 1;  // 7 when interlaced
  int pass_ = 0;
  int row_in_pass_ = 0;
  std::vector<std::uint8_t> row_;
};

// Whether the bytes start as a PNG does.
bool has_png_signature(std::span<const std::uint8_t> data);

// An indexed PNG of any bit depth as 8-bit indices. Throws PngError for any other kind, for
// one larger than `max_width` x `max_height`, and for damaged or cut data.
Image decode_indexed_png(std::span<const std::uint8_t> data, int max_width, int max_height);

std::vector<std::uint8_t> encode_indexed_png(const Image& image,
                                             const std::array<Rgb8, 256>& palette);

// quivepic's decode and encode in memory, through the program's own decoder.
//
// Decode: any picture file as `quivepic decode` takes it: a file whose report says it
// writes nothing leaves the screen blank; when asked, the screen's content encoded again
// decodes to the same screen and its indexed PNG reads back as the screen.
// Encode: any picture that fits the screen decodes to exactly its pixels at the top left
// of a cleared screen, and nothing else.
//
// Input: a mode byte (bit 0: decode; bit 1: the PNG too; bit 2: the encode too), then the
// picture file; or a width byte and a height byte, then pairs of a run length and a colour
// filling the picture row by row; when the input runs out, each further row repeats the one
// above.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "fuzz/fuzz_check.h"
#include "platform/video.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/picture_decode.h"
#include "tools/quivepic/picture_info.h"
#include "tools/quivepic/png_io.h"

namespace {

constexpr int kRunsUpTo = 64;
constexpr char kIdent[] = "FZ";

// Mostly small pictures, which encode fast; the top of each byte's range spans the screen.
int side_from(std::uint8_t b, int small, int most) {
  constexpr int kLarge = 224;
  return b < kLarge ? 1 + b % small : 1 + (b - kLarge) * (most - 1) / (255 - kLarge);
}

Image picture_from(FuzzInput& in) {
  const int width = side_from(in.byte(), 64, kScreenWidth);
  const int height = side_from(in.byte(), 24, kScreenHeight);
  Image image(width, height);
  std::size_t at = 0;
  while (at < image.pixels.size() && !in.empty()) {
    const std::size_t run = 1 + in.byte() % kRunsUpTo;
    const std::uint8_t colour = in.byte();
    const std::size_t end = std::min(image.pixels.size(), at + run);
    std::fill(image.pixels.begin() + static_cast<std::ptrdiff_t>(at),
              image.pixels.begin() + static_cast<std::ptrdiff_t>(end), colour);
    at = end;
  }
  const auto row = static_cast<std::size_t>(width);
  for (; at < image.pixels.size(); ++at) image.pixels[at] = at >= row ? image.pixels[at - row] : 0;
  return image;
}

// The screen's pixels, 320x200.
Image screen_of(const DecodedPicture& decoded) {
  Image screen(kScreenWidth, kScreenHeight);
  std::copy_n(decoded.video_memory.begin(), kScreenBytes, screen.pixels.begin());
  return screen;
}

bool blank(std::span<const std::uint8_t> pixels) {
  static const std::array<std::uint8_t, kScreenWidth> kBlankRow{};
  for (std::size_t at = 0; at < pixels.size(); at += kBlankRow.size()) {
    const std::size_t n = std::min(kBlankRow.size(), pixels.size() - at);
    if (std::memcmp(pixels.data() + at, kBlankRow.data(), n) != 0) return false;
  }
  return true;
}

// The screen from its top left to its last pixel that is not 0, right and down.
Image content_of(const Image& screen) {
  int width = 0;
  int height = 0;
  for (int y = 0; y < screen.height; ++y) {
    const std::span<const std::uint8_t> row =
        std::span(screen.pixels)
            .subspan(static_cast<std::size_t>(y * screen.width),
                     static_cast<std::size_t>(screen.width));
    if (blank(row)) continue;
    height = y + 1;
    for (int x = screen.width; x > width; --x) {
      if (row[static_cast<std::size_t>(x - 1)] != 0) {
        width = x;
        break;
      }
    }
  }
  Image content(width, height);
  for (int y = 0; y < height; ++y) {
    std::copy_n(screen.pixels.begin() + y * screen.width, width,
                content.pixels.begin() + y * width);
  }
  return content;
}

// The screen that `image` encodes to, as the decoder shows it.
DecodedPicture round_trip(const Image& image) {
  return decode_picture(encode_picture(image, kIdent));
}

void check_decode(std::span<const std::uint8_t> file, bool png_too, bool encode_too) {
  const PictureReport report = examine_picture(file);
  const DecodedPicture decoded = decode_picture(file);
  const Image screen = screen_of(decoded);
  fuzz_expect(report.pixels_written > 0 || blank(screen.pixels),
              "a file that writes nothing changed the screen");
  if (encode_too) {
    fuzz_expect(screen_of(round_trip(content_of(screen))) == screen,
                "the screen encoded again decodes to another");
  }
  if (png_too) {
    const Image png = decode_indexed_png(screen_png(decoded), kScreenWidth, kScreenHeight);
    fuzz_expect(png == screen, "the PNG does not read back as the screen");
  }
}

void check_encode(FuzzInput& in) {
  const Image image = picture_from(in);
  const DecodedPicture decoded = round_trip(image);
  Image want(kScreenWidth, kScreenHeight);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.begin() + y * image.width, image.width,
                want.pixels.begin() + y * kScreenWidth);
  }
  fuzz_expect(screen_of(decoded) == want, "a pixel came back changed");
  fuzz_expect(blank(std::span(decoded.video_memory).subspan(kScreenBytes)),
              "the decode wrote past the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t mode = in.byte();
  if ((mode & 1) != 0) {
    check_decode(in.rest(), (mode & 2) != 0, (mode & 4) != 0);
  } else {
    check_encode(in);
  }
  return 0;
}

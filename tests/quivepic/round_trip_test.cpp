// Encoded pictures decode, through the program's own decoder, to exactly their pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/quivepic/file_model.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/picture_decode.h"

namespace {

// Encodes, decodes, then compares the whole screen, not just the image's area. The first wrong
// pixel ends this function through ASSERT_EQ, but the caller goes on to its next picture.
void expect_round_trip(const Image& image) {
  const Bytes file = encode_picture(image, "RT");
  const DecodedPicture decoded = decode_picture(file);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Pixels right of or below a smaller image must decode to 0; the size test also keeps at()
      // inside the image. For the 3 by 200 column, x = 3 already expects 0.
      const std::uint8_t want = x < image.width && y < image.height ? image.at(x, y) : 0;
      ASSERT_EQ(decoded.video_memory[static_cast<std::size_t>(y * kScreenWidth + x)], want)
          << "at " << x << "," << y;
    }
  }
  // The decoder's memory is larger than the screen, so a run that goes too far shows up as a
  // nonzero byte here.
  EXPECT_TRUE(std::all_of(decoded.video_memory.begin() + kScreenBytes, decoded.video_memory.end(),
                          [](std::uint8_t v) { return v == 0; }))
      << "wrote past the screen";
}

Image filled(int w, int h, std::uint8_t v) {
  return Image(w, h, v);
}

Image with_pixel(int w, int h, int x, int y, std::uint8_t v) {
  Image image(w, h);
  image.at(x, y) = v;
  return image;
}

// Rows whose right edge runs on in the left edge of the row below, the case overruns serve.
Image edge_bands(int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // At width 320, row 0 ends with 60 edge pixels and row 1 begins with 41, all colour 16,
      // giving 101 equal pixels across the row break. The middle stays below 16, so it never
      // blends into an edge.
      const bool edge = x < 40 + y % 7 || x >= w - 60 + y % 5;
      image.at(x, y) =
          edge ? static_cast<std::uint8_t>(16 + y / 3) : static_cast<std::uint8_t>(x / 50);
    }
  }
  return image;
}

TEST(RoundTrip, EdgeCasesOfTheScreen) {
  struct Case {
    const char* name;
    Image image;
  };
  const Case cases[] = {
      {"blank", filled(320, 200, 0)},
      {"empty", Image()},
      {"one colour, whole screen", filled(320, 200, 200)},
      {"one pixel at the screen's end", with_pixel(320, 200, 319, 199, 9)},
      {"one pixel at the start", with_pixel(1, 1, 0, 0, 9)},
      {"one pixel in the middle", with_pixel(200, 100, 150, 77, 17)},
      {"narrow column", filled(3, 200, 40)},
      {"bands that carry over", edge_bands(320, 182)},
      {"bands that carry over, narrower", edge_bands(300, 190)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_round_trip(c.image);
  }
}

TEST(RoundTrip, RandomPictures) {
  // The fixed seed repeats the same generator sequence on each run, so a failing picture number
  // can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size_w(1, 320), size_h(1, 200), kind(0, 4), colour(0, 255);
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE("picture " + std::to_string(n));
    Image image(size_w(rng), size_h(rng));
    const int style = kind(rng);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // Style 0 keeps this noise as it is.
        std::uint8_t v = static_cast<std::uint8_t>(colour(rng));
        if (style == 1) v = static_cast<std::uint8_t>(v % 3);  // short runs, many of them
        if (style == 2) v = static_cast<std::uint8_t>((x / 37 + y / 11) % 4 * 60);  // blocks
        // About three pixels in four copy the one above, which is already filled because rows go
        // top down.
        if (style == 3 && y > 0 && v % 4 != 0) v = image.at(x, y - 1);              // columns
        if (style == 4 && x > 0 && v % 8 != 0) v = image.at(x - 1, y);              // long rows
        image.at(x, y) = v;
      }
    }
    expect_round_trip(image);
  }
}

}  // namespace

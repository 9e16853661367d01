// The nine pictures: what they are made of, and the same bytes on every build.

#include "tools/quivepic/fractals.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "tools/quivepic/encoder.h"

namespace {

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

TEST(Pictures, FillThePictureAreaInTheRolledColours) {
  std::set<std::vector<std::uint8_t>> seen;
  for (int n = 1; n <= kPictureCount; ++n) {
    SCOPED_TRACE(picture_title(n));
    const Image image = render_picture(n);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 182);
    std::set<std::uint8_t> used(image.pixels.begin(), image.pixels.end());
    // 0 is the one colour that stands still; 1-15 are the adapter's, never used.
    EXPECT_TRUE(
        std::none_of(used.begin(), used.end(), [](std::uint8_t v) { return v > 0 && v < 16; }));
    EXPECT_GE(used.size(), 48u) << "too few bands to flow";
    seen.insert(image.pixels);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kPictureCount));
}

// Rows may repeat the row above where they nearly match it, but most rows are drawn on
// their own: no picture is made of row pairs.
TEST(Pictures, KeepTheirVerticalDetail) {
  for (int n = 1; n <= kPictureCount; ++n) {
    SCOPED_TRACE(picture_title(n));
    const Image image = render_picture(n);
    int own_rows = 1;
    for (int y = 1; y < image.height; ++y) {
      bool repeated = true;
      for (int x = 0; x < image.width && repeated; ++x) {
        repeated = image.at(x, y) == image.at(x, y - 1);
      }
      own_rows += repeated ? 0 : 1;
    }
    EXPECT_GT(own_rows, image.height / 2 + 1);
  }
}

// Recorded when the pictures were made. Integer and IEEE + - * / arithmetic give these
// bytes with any compiler and flags; a change to a picture must change its line here.
TEST(Pictures, AreTheSameBytesOnEveryBuild) {
  struct Case {
    int n;
    std::size_t size;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {1, 18214, 0x4c503a0d48b7f060}, {2, 18150, 0xd7c91e546bde8527},
      {3, 13758, 0x7b485e8929d4ca84}, {4, 17922, 0xab0a285928ef8985},
      {5, 15582, 0xb65a27ee005e642e}, {6, 13490, 0x255f5b8de67153b5},
      {7, 21592, 0xa2519830524b4782}, {8, 21580, 0x233c156de9637529},
      {9, 19280, 0x31b8da4992e19f4a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("picture " + std::to_string(c.n));
    const std::vector<std::uint8_t> file = encode_picture(render_picture(c.n), "QP");
    EXPECT_EQ(file.size(), c.size);
    EXPECT_EQ(fnv1a(file), c.hash);
  }
}

TEST(Pictures, OnlyNineOfThem) {
  for (int n : {0, 10, -1}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(render_picture(n), std::out_of_range);
  }
}

}  // namespace

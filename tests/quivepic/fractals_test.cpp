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

// Recorded when the pictures were made. Integer and IEEE + - * / arithmetic give these
// bytes with any compiler and flags; a change to a picture must change its line here.
TEST(Pictures, AreTheSameBytesOnEveryBuild) {
  struct Case {
    int n;
    std::size_t size;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {1, 16112, 0xfe54f7ac75f26051}, {2, 15902, 0xab936448d4eb138a},
      {3, 11554, 0x7fd1765b8d829d40}, {4, 15208, 0x18f672fb0b94a56c},
      {5, 12836, 0x3107a80dba3a2b12}, {6, 11234, 0x6c625ae283f4fe49},
      {7, 18764, 0xb9a216759a4a52ff}, {8, 25864, 0x6aeab9fd5d29a492},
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

/*
 * Checks parse_ppm on bytes built in memory, with no sway or grim running: a whole image gives its
 * exact pixels, a malformed one gives none.
 */
#include "tests/terminal_matrix/wayland_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace matrix {
namespace {

using namespace std::string_literals;

// A 2x1 image as grim writes it: red 1, green 2, blue 3 in the first pixel, so a swap shows.
const std::string kTwoPixels = "P6\n2 1\n255\n\x01\x02\x03\xff\x80\x00"s;

TEST(WaylandScreen, ParsesBinaryPpm) {
  const std::optional<Image> image = parse_ppm(kTwoPixels);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 1);
  ASSERT_EQ(image->pixels.size(), 2u);
  EXPECT_EQ(image->pixels[0], (Rgb8{1, 2, 3}));
  // Relies on the literal's s suffix, which keeps the zero last byte in the string.
  EXPECT_EQ(image->pixels[1], (Rgb8{255, 128, 0}));
}

TEST(WaylandScreen, RefusesWhatIsNotAWholeBinaryPpm) {
  // The short and over cases keep a valid header, so only the length refuses them: 2x1 needs 6
  // pixel bytes, they hold 3 and 7.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text PPM", "P3\n2 1\n255\n1 2 3 255 128 0\n"},
      {"16 bits a channel", std::string("P6\n1 1\n65535\n") + std::string(6, '\x01')},
      {"a pixel short", kTwoPixels.substr(0, kTwoPixels.size() - 3)},
      {"a byte over", kTwoPixels + "x"},
      {"no size", "P6\n"},
      {"nothing", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_ppm(c.bytes)) << c.what;
}

}  // namespace
}  // namespace matrix

// The encoder: its files decode to the picture, and no file of its model is shorter.

#include "tools/quivepic/encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "tests/quivepic/file_model.h"

namespace {

// Encodes seeded random pictures on tiny screens and checks each file twice: decode_on_screen must
// return the picture padded with 0 to the full screen, and the size must equal the minimum
// ExhaustiveSearch finds for that same target. Padding is needed because both helpers compare
// whole screens, while a picture may cover only the top left. A second test expects a throw for
// input just over the limits.
Bytes whole_screen(const Image& image, const PicGeometry& g) {
  Bytes screen(static_cast<std::size_t>(g.screen_width * g.screen_rows), 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) screen[y * g.screen_width + x] = image.at(x, y);
  }
  return screen;
}

// Pictures of few colours, rows that repeat or continue the row above and edges in one
// colour, so that margins, DUP and overruns all come into play.
Image random_picture(std::mt19937& rng, const PicGeometry& g) {
  std::uniform_int_distribution<int> w_dist(1, g.screen_width);
  std::uniform_int_distribution<int> h_dist(1, g.screen_rows);
  std::uniform_int_distribution<int> colour(0, 3);
  std::uniform_int_distribution<int> style(0, 5);
  Image image(w_dist(rng), h_dist(rng));
  for (int y = 0; y < image.height; ++y) {
    const int kind = style(rng);
    for (int x = 0; x < image.width; ++x) {
      // Styles 4 and 5 keep this random colour, as does any copying style where no pixel lies
      // above or to the left.
      std::uint8_t v = static_cast<std::uint8_t>(colour(rng));
      if (kind == 0) v = 0;
      if (kind == 1 && y > 0) v = image.at(x, y - 1);
      // Three draws in four copy the left neighbour, so runs vary in length.
      if (kind == 2 && x > 0 && colour(rng) != 0) v = image.at(x - 1, y);
      if (kind == 3 && y > 0 && colour(rng) != 0) v = image.at(x, y - 1);
      image.at(x, y) = v;
    }
  }
  return image;
}

struct GeometryCase {
  const char* name;
  PicGeometry g;
  int pictures;
};

TEST(Encoder, NoFileOfTheModelIsShorterOnSmallScreens) {
  const GeometryCase cases[] = {
      {"8x3, counts to 5", {8, 3, 5}, 300},   {"7x4, counts to 3", {7, 4, 3}, 200},
      {"10x3, counts to 7", {10, 3, 7}, 150}, {"6x3, counts to 2", {6, 3, 2}, 300},
      {"5x5, counts to 4", {5, 5, 4}, 300},   {"4x6, counts to 1", {4, 6, 1}, 100},
  };
  // One generator serves all cases in turn, so changing a picture count or the order changes every
  // later picture.
  std::mt19937 rng(20240601);
  for (const GeometryCase& c : cases) {
    for (int n = 0; n < c.pictures; ++n) {
      const Image image = random_picture(rng, c.g);
      const Bytes target = whole_screen(image, c.g);
      SCOPED_TRACE(std::string(c.name) + ", picture " + std::to_string(n));
      const Bytes file = encode_picture(image, "T", c.g);
      // A file that fails to decode gives nullopt, which never equals the target.
      ASSERT_EQ(decode_on_screen(file, c.g), target);
      // Equality works both ways: a larger file is not minimal, a smaller one would lie outside
      // the searched model.
      ASSERT_EQ(static_cast<int>(file.size()), ExhaustiveSearch(target, c.g).smallest());
    }
  }
}

TEST(Encoder, RejectsWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    Image image;
    const char* ident;
  };
  // Each case exceeds one limit by one, such as 321 columns against 320, and keeps the rest valid.
  const Case cases[] = {
      {"too wide", Image(321, 1), "Q"},
      {"too high", Image(1, 201), "Q"},
      {"ident of four", Image(1, 1), "QUIV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(encode_picture(c.image, c.ident), std::invalid_argument);
  }
}

}  // namespace

// Randomize and Random.

#include "platform/random.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Checks that the seed comes from the time of day in hundredths of a second and that equal seeds
// give equal, evenly spread numbers within the range.
TEST(Random, SameSeedSameSequenceAndEveryValueInRange) {
  RandomSource a, b;
  a.randomize(12 * 3'600'000 + 34 * 60'000 + 56 * 1000 + 780);
  b.randomize(12 * 3'600'000 + 34 * 60'000 + 56 * 1000 + 789);  // same hundredth
  std::array<int, 63> seen{};
  for (int i = 0; i < 10'000; ++i) {
    std::uint16_t v = a.next(63);
    ASSERT_EQ(v, b.next(63));
    ASSERT_LT(v, 63);
    ++seen[v];
  }
  for (int count : seen) EXPECT_GT(count, 100);  // about 159 each
}

TEST(Random, SeedPacksTheDosTimeOfDay) {
  RandomSource r;
  // 13:05:09.42, one byte for each part; 420 ms make 42 hundredths.
  r.randomize(((13 * 60 + 5) * 60 + 9) * 1000 + 420);
  EXPECT_EQ(r.seed, (13u << 24) | (5u << 16) | (9u << 8) | 42u);
}

TEST(Random, ZeroRangeGivesZero) {
  RandomSource r;
  EXPECT_EQ(r.next(0), 0);
}

}  // namespace

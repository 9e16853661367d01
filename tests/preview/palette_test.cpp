// The palette object: generators, the DAC load and the roll.

#include "palmngr/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/random.h"

namespace {

// Compares the stored bytes in full, so 65 and 1 count as different although the DAC shows both as
// 1.
bool same(const RGB& a, const RGB& b) {
  return a.RED == b.RED && a.GRN == b.GRN && a.BLU == b.BLU;
}

std::string show(const RGB& c) {
  return "(" + std::to_string(c.RED) + ", " + std::to_string(c.GRN) + ", " + std::to_string(c.BLU) +
         ")";
}

// The casts keep the low eight bits: -1 becomes 255 and 256 becomes 0. distinct_table relies on
// this when the salt carries a component out of range.
RGB rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// Every entry different in every component, so a swap or a shift shows.
PALETTEREGISTER distinct_table(int salt) {
  PALETTEREGISTER t{};
  // Each component takes 256 different values, since 7 is odd and i * 7 repeats only after 256
  // steps. Entry 255 with salt 1 is (0, 1, 250).
  for (int i = 0; i < 256; ++i) t[i] = rgb(i + salt, 255 - i + salt, (i * 7 + salt) & 0xFF);
  return t;
}

class PaletteTest : public ::testing::Test {
 protected:
  // Generator 7 takes its seed from the machine's time of day, which the frontend supplies, so
  // fe.set_seed decides the colours it draws.
  PaletteTest() { pc->frontend = &fe; }

  // Starts at 16 because the generators and the roll leave the first 16 entries alone; tests that
  // care about those check them separately.
  void expect_table(const std::function<RGB(int)>& expected) {
    for (int i = 16; i < 256; ++i) {
      ASSERT_TRUE(same(pal->COLOR[i], expected(i)))
          << "entry " << i << " is " << show(pal->COLOR[i]) << ", expected " << show(expected(i));
    }
  }
  // The caller copies the DAC before the step under test. Entries 0 to 15 must still match that
  // copy, and the rest must hold the table's bytes as they are, not reduced to six bits.
  void expect_dac_loaded_from_table(const std::array<DacEntry, 256>& dac_before) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc->dac.stored[i], dac_before[i]) << "entry " << i;
    for (int i = 16; i < 256; ++i) {
      const RGB& c = pal->COLOR[i];
      ASSERT_EQ(pc->dac.stored[i], (DacEntry{c.RED, c.GRN, c.BLU})) << "entry " << i;
    }
  }

  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  HeadlessFrontend fe;
  std::unique_ptr<PALETTE> pal = std::make_unique<PALETTE>();
};

TEST_F(PaletteTest, CreationGivesAZeroedTable) {
  expect_table([](int) { return rgb(0, 0, 0); });
}

// The four-ramp generators, written out as their table reads.
RGB ramps_expected(int gen, int i) {
  const int band = i < 64 ? 0 : i < 128 ? 1 : i < 192 ? 2 : 3;
  // Entry 100 is in band 1, with up = 100 - 64 = 36 and down = 27.
  const int up = i - 64 * band;  // 0..63 within the band (16..63 in the first)
  const int down = 63 - up;
  // Generator and band form one two-digit key: entry 100 of generator 6 gives 61 and so (27, 36,
  // 0). The default stands for key 63, the last band of generator 6.
  switch (gen * 10 + band) {
    case 10:
      return rgb(i, i, i);
    case 11:
      return rgb(up, 0, 0);
    case 12:
      return rgb(0, up, 0);
    case 13:
      return rgb(0, 0, up);
    case 30:
      return rgb(i, 0, 0);
    case 31:
      return rgb(63, up, 0);
    case 32:
      return rgb(63, 63, up);
    case 33:
      return rgb(down, down, down);
    case 40:
      return rgb(0, 0, i);
    case 41:
      return rgb(up, 0, 63);
    case 42:
      return rgb(63, up, 63);
    case 43:
      return rgb(down, down, down);
    case 50:
      return rgb(0, i, 0);
    case 51:
      return rgb(0, 63, up);
    case 52:
      return rgb(up, 63, 63);
    case 53:
      return rgb(down, down, down);
    case 60:
      return rgb(i, 0, 0);
    case 61:
      return rgb(down, up, 0);
    case 62:
      return rgb(0, down, up);
    default:
      return rgb(0, 0, down);
  }
}

TEST_F(PaletteTest, FourRampGeneratorsFollowTheirFormulas) {
  struct Case {
    int gen;
    void (PALETTE::*build)();
  };
  // Called through member pointers, the generators run on their own, without INIT_PALETTE and its
  // DAC load.
  const Case cases[] = {{1, &PALETTE::INITPALETTE1},
                        {3, &PALETTE::INITPALETTE3},
                        {4, &PALETTE::INITPALETTE4},
                        {5, &PALETTE::INITPALETTE5},
                        {6, &PALETTE::INITPALETTE6}};
  for (const Case& c : cases) {
    SCOPED_TRACE("generator " + std::to_string(c.gen));
    (pal.get()->*c.build)();
    expect_table([&](int i) { return ramps_expected(c.gen, i); });
  }
}

TEST_F(PaletteTest, TellingEntriesOfTheRampGenerators) {
  struct Case {
    std::int16_t gen;
    int entry;
    RGB want;
  };
  // Literal colours, mostly at the band edges, that do not depend on the sums in ramps_expected.
  const Case cases[] = {
      {1, 16, rgb(16, 16, 16)},  {1, 63, rgb(63, 63, 63)},  {1, 64, rgb(0, 0, 0)},
      {1, 127, rgb(63, 0, 0)},   {1, 128, rgb(0, 0, 0)},    {1, 191, rgb(0, 63, 0)},
      {1, 192, rgb(0, 0, 0)},    {1, 255, rgb(0, 0, 63)},   {3, 16, rgb(16, 0, 0)},
      {3, 64, rgb(63, 0, 0)},    {3, 128, rgb(63, 63, 0)},  {3, 192, rgb(63, 63, 63)},
      {3, 255, rgb(0, 0, 0)},    {4, 16, rgb(0, 0, 16)},    {4, 64, rgb(0, 0, 63)},
      {4, 128, rgb(63, 0, 63)},  {4, 192, rgb(63, 63, 63)}, {4, 255, rgb(0, 0, 0)},
      {5, 16, rgb(0, 16, 0)},    {5, 64, rgb(0, 63, 0)},    {5, 128, rgb(0, 63, 63)},
      {5, 192, rgb(63, 63, 63)}, {5, 255, rgb(0, 0, 0)},    {6, 63, rgb(63, 0, 0)},
      {6, 64, rgb(63, 0, 0)},    {6, 127, rgb(0, 63, 0)},   {6, 128, rgb(0, 63, 0)},
      {6, 191, rgb(0, 0, 63)},   {6, 192, rgb(0, 0, 63)},   {6, 255, rgb(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("generator " + std::to_string(c.gen) + " entry " + std::to_string(c.entry));
    // Going through INIT_PALETTE also checks that each number picks its own generator.
    pal->INIT_PALETTE(*pc, c.gen);
    EXPECT_TRUE(same(pal->COLOR[c.entry], c.want)) << show(pal->COLOR[c.entry]);
  }
}

TEST_F(PaletteTest, GeneratorTwoIsSevenBandsOfKTimesOnePointEightUnclipped) {
  struct Band {
    int first, last, offset;
    bool r, g, b;
  };
  // An entry's factor k is its index less the band's offset. Bands after the first start at k =
  // 10, and full ones end at k = 45, so their values run from 18 to 81; the last stops at entry
  // 255 with k = 39 and value 70.
  const Band bands[] = {{16, 45, 0, false, false, true},    {46, 81, 36, false, true, false},
                        {82, 117, 72, false, true, true},   {118, 153, 108, true, false, false},
                        {154, 189, 144, true, false, true}, {190, 225, 180, true, true, false},
                        {226, 255, 216, true, true, true}};
  pal->INITPALETTE2();
  expect_table([&](int i) {
    for (const Band& band : bands) {
      if (i < band.first || i > band.last) continue;
      // A multiple of 1.8 never ends in exactly one half, so the way ties are rounded cannot
      // matter. Entry 36 gives 64.8 and is stored as 65.
      const int v = static_cast<int>(std::lround((i - band.offset) * 1.8));
      return rgb(band.r ? v : 0, band.g ? v : 0, band.b ? v : 0);
    }
    // Not reached while the bands cover 16 to 255. The result, 255 in each component, is above the
    // highest band value of 81, so a gap in the list would fail the comparison.
    return rgb(-1, -1, -1);
  });
  const struct {
    int entry;
    RGB stored;
  } telling[] = {{16, rgb(0, 0, 29)},    {35, rgb(0, 0, 63)},    {36, rgb(0, 0, 65)},
                 {45, rgb(0, 0, 81)},    {46, rgb(0, 18, 0)},    {71, rgb(0, 63, 0)},
                 {82, rgb(0, 18, 18)},   {118, rgb(18, 0, 0)},   {153, rgb(81, 0, 0)},
                 {154, rgb(18, 0, 18)},  {190, rgb(18, 18, 0)},  {226, rgb(18, 18, 18)},
                 {251, rgb(63, 63, 63)}, {252, rgb(65, 65, 65)}, {255, rgb(70, 70, 70)}};
  for (const auto& t : telling) {
    EXPECT_TRUE(same(pal->COLOR[t.entry], t.stored)) << "entry " << t.entry;
  }
}

TEST_F(PaletteTest, GeneratorTwoShowsItsHighValuesModulo64) {
  pal->INIT_PALETTE(*pc, 2);
  EXPECT_EQ(pc->dac.stored[45], (DacEntry{0, 0, 81}));
  // The stored 81 is shown as 81 - 64 = 17, and the 70 of entry 255 as 6.
  EXPECT_EQ(pc->dac.shown(45), (DacEntry{0, 0, 17}));
  EXPECT_EQ(pc->dac.shown(255), (DacEntry{6, 6, 6}));
}

TEST_F(PaletteTest, GeneratorSevenDrawsRedGreenBlueThenCapsAndRamps) {
  fe.set_seed(123'456);
  pal->INITPALETTE7(*pc);
  // Randomize at virtual time 0 sees the seed itself as the time of day.
  RandomSource r;
  r.randomize(123'456);
  PALETTEREGISTER want{};
  for (int band = 0; band < 48; ++band) {
    const int base = 16 + 5 * band;
    int drawn[3];
    // All three components are drawn before the band is filled, in the order red, green, blue;
    // another order would use up the random sequence differently.
    for (int& d : drawn) d = r.next(63);
    for (int step = 0; step < 5; ++step) {
      // The cap at 55 leaves room for the four steps of 2: a draw of 60 gives 55, 57, 59, 61, 63,
      // and a draw of 20 gives 20 to 28.
      auto comp = [&](int d) { return std::min(d, 55) + 2 * step; };
      want[base + step] = rgb(comp(drawn[0]), comp(drawn[1]), comp(drawn[2]));
    }
  }
  expect_table([&](int i) { return want[i]; });
  for (int i = 16; i < 256; ++i) {
    const RGB& c = pal->COLOR[i];
    // Entries 16, 21, 26 and so on open a band and hold the capped draw itself, so their limit is
    // 55.
    ASSERT_LE(std::max({c.RED, c.GRN, c.BLU}), (i - 16) % 5 == 0 ? 55 : 63) << "entry " << i;
  }
}

TEST_F(PaletteTest, GeneratorSevenReseedsOnEveryBuild) {
  fe.set_seed(42);
  pal->INITPALETTE7(*pc);
  const PALETTEREGISTER first = pal->COLOR;
  pc->random.next(63);  // a draw between builds must not carry over
  pal->INITPALETTE7(*pc);
  for (int i = 16; i < 256; ++i) ASSERT_TRUE(same(pal->COLOR[i], first[i])) << "entry " << i;
  fe.set_seed(42 + 1000);  // DOS time has hundredths: a second later
  pal->INITPALETTE7(*pc);
  // One differing entry is enough, as two seeds may well agree on some colours.
  bool differs = false;
  for (int i = 16; i < 256; ++i) differs = differs || !same(pal->COLOR[i], first[i]);
  EXPECT_TRUE(differs);
}

TEST_F(PaletteTest, GeneratorsWriteOnlyEntries16To255AndEndOnEntry255) {
  // With the seed fixed, generator 7 gives the same colours in both of its builds below.
  fe.set_seed(7);
  for (std::int16_t gen = 1; gen <= 7; ++gen) {
    SCOPED_TRACE("generator " + std::to_string(gen));
    // Each generator is run over two different tables. What it writes must come out the same both
    // times, while entries 0 to 15 must keep the second table's values.
    pal->COLOR = distinct_table(1);
    pal->INIT_PALETTE(*pc, gen);
    const PALETTEREGISTER from_one = pal->COLOR;
    // The pointer rests on the last entry written, not one past it.
    EXPECT_EQ(pal->PTR_RGB, &pal->COLOR[255]);
    pal->COLOR = distinct_table(2);
    pal->INIT_PALETTE(*pc, gen);
    const PALETTEREGISTER two = distinct_table(2);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(same(pal->COLOR[i], two[i])) << "entry " << i;
    for (int i = 16; i < 256; ++i) ASSERT_TRUE(same(pal->COLOR[i], from_one[i])) << "entry " << i;
  }
}

TEST_F(PaletteTest, InitPaletteZeroTouchesNothing) {
  pal->COLOR = distinct_table(3);
  // Number 0 must skip the DAC load as well as the generators, unlike the other numbers outside 1
  // to 7.
  const auto dac_before = pc->dac.stored;
  pal->INIT_PALETTE(*pc, 0);
  expect_table([](int i) { return distinct_table(3)[i]; });
  EXPECT_EQ(pc->dac.stored, dac_before);
}

TEST_F(PaletteTest, PaletteOutsideOneToSevenLoadsTheTableUnchanged) {
  for (std::int16_t p : {-1, 8, 32767}) {
    SCOPED_TRACE("palette " + std::to_string(p));
    pc->dac.load_defaults();
    pal->COLOR = distinct_table(p);
    // Taken after the defaults are loaded, so a load that never happened would leave them in place
    // and fail the check.
    const auto dac_before = pc->dac.stored;
    pal->INIT_PALETTE(*pc, p);
    expect_table([&](int i) { return distinct_table(p)[i]; });
    expect_dac_loaded_from_table(dac_before);
  }
}

TEST_F(PaletteTest, SetPaletteWritesIndex16ThenRedGreenBlueUpTo255) {
  pal->COLOR = distinct_table(5);
  // Leave the DAC mid-entry: only the index write to 16 puts red where it belongs.
  pc->PORT_OUT(kDacWriteIndex, 3);
  // A single component byte leaves the entry unfinished, so the next data byte would count as
  // green.
  pc->PORT_OUT(kDacData, 99);
  const auto dac_before = pc->dac.stored;
  pal->SETPALETTE(*pc);
  expect_dac_loaded_from_table(dac_before);
  // 240 entries on from 16: the index has wrapped to 0, at a whole entry.
  EXPECT_EQ(pc->dac.write_index, 0);
  EXPECT_EQ(pc->dac.write_phase, 0);
}

// After k steps over the whole range, entry i holds what 16 + ((i - 16 +- k) mod 240) held.
TEST_F(PaletteTest, FullRangeRollMovesEveryEntryByOne) {
  struct Case {
    std::int16_t num;
    bool dir;
    int steps;
  };
  // Counts above 240 act as 240, the number of entries from 16 to 255.
  const Case cases[] = {{240, true, 1}, {240, false, 1},   {255, true, 1},   {255, false, 1},
                        {255, true, 7}, {255, false, 239}, {255, true, 240}, {255, false, 240},
                        {241, true, 3}, {32767, false, 2}};
  const PALETTEREGISTER orig = distinct_table(0);
  for (const Case& c : cases) {
    SCOPED_TRACE("NUM " + std::to_string(c.num) + (c.dir ? " in" : " out") + " x" +
                 std::to_string(c.steps));
    pal->COLOR = orig;
    for (int k = 0; k < c.steps; ++k) pal->ROLL_PALETTE(*pc, c.num, c.dir);
    // Rolling in gives each entry the colour of the one after it; rolling out is the same as
    // rolling in by the rest of the circle. So 239 steps out shift by 1, and 240 steps bring the
    // table back.
    const int shift = c.dir ? c.steps : 240 - c.steps % 240;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(same(pal->COLOR[i], orig[i])) << "entry " << i;
    expect_table([&](int i) { return orig[16 + (i - 16 + shift) % 240]; });
  }
}

TEST_F(PaletteTest, PartialRollRotatesOnlyItsRangeButReloadsAll) {
  struct Case {
    std::int16_t num;
    bool dir;
  };
  const Case cases[] = {{10, true}, {10, false}, {2, true},   {2, false},    {1, true},
                        {1, false}, {0, true},   {-5, false}, {-32768, true}};
  const PALETTEREGISTER orig = distinct_table(9);
  for (const Case& c : cases) {
    SCOPED_TRACE("NUM " + std::to_string(c.num) + (c.dir ? " in" : " out"));
    pal->COLOR = orig;
    pc->dac.load_defaults();
    const auto dac_before = pc->dac.stored;
    pal->ROLL_PALETTE(*pc, c.num, c.dir);
    // A count of 1, 0 or below leaves the table as it was, like a range of one entry.
    const int n = std::max<int>(c.num, 1);
    expect_table([&](int i) {
      if (i >= 16 + n) return orig[i];
      // With n = 10, rolling in gives entry 16 the colour of 17 and entry 25 that of 16; rolling
      // out gives entry 16 that of 25. Adding n - 1 instead of subtracting 1 keeps the remainder
      // from going negative.
      const int from = c.dir ? (i - 16 + 1) % n : (i - 16 + n - 1) % n;
      return orig[16 + from];
    });
    // The whole range is reloaded even when no entry moved, which the defaults loaded beforehand
    // make visible.
    expect_dac_loaded_from_table(dac_before);
  }
}

TEST_F(PaletteTest, RollThereAndBackRestoresTheTable) {
  const PALETTEREGISTER orig = distinct_table(4);
  // Runs through the counts above 240 too, where the range stops growing.
  for (std::int16_t n = 1; n <= 255; ++n) {
    for (bool first_dir : {true, false}) {
      pal->COLOR = orig;
      pal->ROLL_PALETTE(*pc, n, first_dir);
      pal->ROLL_PALETTE(*pc, n, !first_dir);
      for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(same(pal->COLOR[i], orig[i])) << "NUM " << n << " entry " << i;
      }
    }
  }
}

TEST_F(PaletteTest, RollKeepsGeneratorTwoValuesUnclipped) {
  pal->INIT_PALETTE(*pc, 2);
  // A count of 255 covers the whole range, so one step out carries the 81 of entry 45 over the
  // band edge into entry 46.
  pal->ROLL_PALETTE(*pc, 255, false);
  EXPECT_TRUE(same(pal->COLOR[46], rgb(0, 0, 81)));
  EXPECT_EQ(pc->dac.stored[46], (DacEntry{0, 0, 81}));
}

}  // namespace

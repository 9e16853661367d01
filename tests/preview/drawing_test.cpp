// The mode set and the mode 13h drawing routines.

#include "common/drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc.h"
#include "quiveopt/program_state.h"

namespace {

using Pixel = std::pair<int, int>;  // column, row
// Differs from the 0 that the window is cleared to before PLOT and DRAW, so inked() finds just
// what they drew.
constexpr std::uint8_t kInk = 9;

class DrawingTest : public ::testing::Test {
 protected:
  // The pixels of the screen and of the unseen rest of the window that hold kInk.
  std::set<Pixel> inked() const {
    std::set<Pixel> got;
    // Goes on past the screen's 64,000 bytes, so a stray write below row 199 shows up too: offset
    // 64,001 becomes (1, 200).
    for (std::size_t off = 0; off < kWindowSize; ++off) {
      if (pc->video_memory[off] == kInk)
        got.insert({static_cast<int>(off % 320), static_cast<int>(off / 320)});
    }
    return got;
  }

  // Must stay ahead of s, which is built from *pc: members are initialised in the order they are
  // declared.
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<ProgramState> s = std::make_unique<ProgramState>(*pc);
};

TEST_F(DrawingTest, SetVioModeSwitchesThroughTheBiosAndClears) {
  // Memory and one DAC entry are spoiled first, so the checks can tell a mode set that resets them
  // from one that leaves them alone.
  pc->video_memory.fill(5);
  pc->dac.stored[20] = {1, 2, 3};
  SETVIOMODE(*s, kModeVga256);
  EXPECT_EQ(pc->mode, kModeVga256);
  EXPECT_EQ(pc->video_memory[0], 0);
  EXPECT_EQ(pc->video_memory[65535], 0);
  EXPECT_EQ(pc->dac.stored[20], kVgaDefaultDac[20]);
  pc->text.at(3, 3) = Cell{'x', 0x1E};
  SETVIOMODE(*s, kModeText);
  EXPECT_EQ(pc->mode, kModeText);
  EXPECT_EQ(pc->text.at(3, 3), (Cell{' ', kBlankAttr}));
}

TEST_F(DrawingTest, PlotWritesOnlyOnTheScreen) {
  struct Case {
    std::int16_t x, y;
    std::vector<Pixel> written;
  };
  // Without a check of each coordinate some of these would still land in the window: (320, 0) at
  // offset 320, which is (0, 1), and (321, 199) at 64,001, just below the screen.
  const Case cases[] = {{319, 199, {{319, 199}}},
                        {0, 0, {{0, 0}}},
                        {320, 0, {}},
                        {0, 200, {}},
                        {-1, 5, {}},
                        {5, -1, {}},
                        {-32768, 32767, {}},
                        {321, 199, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("PLOT(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    pc->video_memory.fill(0);
    PLOT(*s, c.x, c.y, kInk);
    EXPECT_EQ(inked(), std::set<Pixel>(c.written.begin(), c.written.end()));
  }
  pc->video_memory.fill(0);
  PLOT(*s, 319, 199, kInk);
  // 199 * 320 + 319 = 63,999, the last byte of the screen.
  EXPECT_EQ(pc->video_memory[63'999], kInk);
}

TEST_F(DrawingTest, SwapExchanges) {
  std::int16_t a = 1, b = -2;
  SWAP(a, b);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 1);
}

TEST_F(DrawingTest, DrawPlotsThePixelsOfTheErrorTermWalk) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    std::vector<Pixel> pixels;
  };
  // From (0, 0) to (4, 1) the row changes once, at column 3. A line that leaves the screen, such
  // as (318, 198) to (322, 202), keeps just its visible pixels.
  const Case cases[] = {
      {3, 3, 3, 3, {{3, 3}}},
      {0,
       185,
       0,
       195,
       {{0, 185},
        {0, 186},
        {0, 187},
        {0, 188},
        {0, 189},
        {0, 190},
        {0, 191},
        {0, 192},
        {0, 193},
        {0, 194},
        {0, 195}}},
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
      {10,
       0,
       0,
       3,
       {{10, 0}, {9, 0}, {8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 3}, {0, 3}}},
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {318, 198, 322, 202, {{318, 198}, {319, 199}}},
      // Both distances 1: the steps end beside the start, not on (1, 1).
      {0, 0, 1, 1, {{0, 0}, {0, 1}}},
      {5, 7, 2, 7, {{5, 7}, {4, 7}, {3, 7}, {2, 7}}},
      {4, 9, 4, 6, {{4, 9}, {4, 8}, {4, 7}, {4, 6}}},
      {-2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DRAW(" + std::to_string(c.x1) + ", " + std::to_string(c.y1) + ", " +
                 std::to_string(c.x2) + ", " + std::to_string(c.y2) + ")");
    pc->video_memory.fill(0);
    DRAW(*s, c.x1, c.y1, c.x2, c.y2, kInk);
    // Sets are compared, so neither the order of plotting nor a pixel plotted twice matters.
    EXPECT_EQ(inked(), std::set<Pixel>(c.pixels.begin(), c.pixels.end()));
  }
}

TEST_F(DrawingTest, ShowPaletteDrawsColumnXInColourXOverRows185To195) {
  pc->video_memory.fill(7);
  SHOW_PALETTE(*s);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Colours 0 to 255 take one column each, 11 rows high; columns 256 to 319 must keep the fill
      // value.
      const bool in_bar = x < 256 && y >= 185 && y <= 195;
      ASSERT_EQ(pc->video_memory[static_cast<std::size_t>(y * 320 + x)], in_bar ? x : 7)
          << "pixel " << x << "," << y;
    }
  }
  // The bytes below the screen must keep the fill value as well.
  for (std::size_t off = 64'000; off < kWindowSize; ++off) ASSERT_EQ(pc->video_memory[off], 7);
}

}  // namespace

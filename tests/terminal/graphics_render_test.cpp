// Mode 13h as terminal output: the 4:3 area, sampled half-block cells, OSC 4 colours.

#include "platform/terminal/graphics_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/escape_codes.h"
#include "platform/video.h"
#include "screen_model.h"

namespace {

using namespace terminal;

// Each pixel's index tells where it came from: x / 4 + 80 * (y is odd), so sampling
// mistakes show.
std::vector<std::uint8_t> striped_screen() {
  std::vector<std::uint8_t> p(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      p[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>(x / 4 + (y % 2) * 80);
    }
  }
  return p;
}

TEST(GraphicsRender, ThePictureTakesTheLargest4To3AreaCentred) {
  struct Case {
    int cols, rows;
    PictureArea want;
  };
  const std::vector<Case> cases = {
      {80, 25, {7, 0, 66, 25}},     // height-bound
      {160, 50, {13, 0, 133, 50}},  // height-bound
      {80, 60, {0, 15, 80, 30}},    // width-bound: 80 x 60 pixels
      {320, 100, {27, 0, 266, 100}},
      {1, 1, {0, 0, 1, 1}},
      // Never more than the frame's 100 pixel pairs, however large the terminal says it is.
      {400, 120, {67, 10, 266, 100}},
      {65535, 65535, {32634, 32717, 266, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    const PictureArea a = fit_picture(c.cols, c.rows);
    EXPECT_EQ(a, c.want);
    EXPECT_LE(a.left + a.width, c.cols);
    EXPECT_LE(a.top + a.rows, c.rows);
  }
}

TEST(GraphicsRender, PaletteModeCellsCarryTheFrameBufferIndicesSampled) {
  const std::vector<std::uint8_t> pixels = striped_screen();
  const PictureArea area{0, 0, 80, 100};  // every 4th column, every row
  ScreenModel m(80, 100);
  m.feed(render_picture(pixels.data(), area, indexed_codes()));
  for (int col : {0, 1, 39, 79}) {
    SCOPED_TRACE(col);
    // Cell rows sample source rows 2r (even) and 2r+1 (odd).
    EXPECT_EQ(m.at(10, col).glyph, U'\u2580');
    EXPECT_EQ(m.at(10, col).fg, ModelColour::indexed(col));
    EXPECT_EQ(m.at(10, col).bg, ModelColour::indexed(col + 80));
  }
  EXPECT_EQ(m.counts().glyphs, 8000u);
}

TEST(GraphicsRender, SamplingSkipsSourcePixelsInsteadOfAveragingThem) {
  std::vector<std::uint8_t> pixels(kScreenBytes, 0);
  for (int y = 0; y < kScreenHeight; ++y)
    pixels[static_cast<std::size_t>(y * kScreenWidth + 4)] = 200;
  ScreenModel m(80, 25);
  m.feed(render_picture(pixels.data(), {0, 0, 80, 25}, indexed_codes()));
  // Column 1 samples source x 4 exactly: the full index, never a blend of 0 and 200.
  EXPECT_EQ(m.at(5, 1).bg, ModelColour::indexed(200));
  EXPECT_EQ(m.at(5, 2).bg, ModelColour::indexed(0));
}

TEST(GraphicsRender, ColouringModesUseTheDacColours) {
  Colours colours{};
  // Colours the 256-colour table holds exactly: cube entries 67 and 165.
  colours[7] = {0x5F, 0x87, 0xAF};
  colours[9] = {0xD7, 0x00, 0xFF};
  std::vector<std::uint8_t> pixels(kScreenBytes, 7);
  for (int x = 0; x < kScreenWidth; ++x) pixels[static_cast<std::size_t>(kScreenWidth + x)] = 9;
  const PictureArea area{2, 1, 320, 100};
  struct Case {
    GraphicsMode mode;
    ModelColour top, bottom;
  };
  for (const Case& c :
       {Case{GraphicsMode::TrueColour, ModelColour::of({0x5F, 0x87, 0xAF}),
             ModelColour::of({0xD7, 0x00, 0xFF})},
        Case{GraphicsMode::Colour256, ModelColour::indexed(67), ModelColour::indexed(165)},
        // The nearest VGA text colours, in ANSI order: light blue-grey is 7 (light grey),
        // violet light magenta (13); with 8 only, magenta (5).
        Case{GraphicsMode::Colour16, ModelColour::indexed(7), ModelColour::indexed(13)},
        Case{GraphicsMode::Colour8, ModelColour::indexed(7), ModelColour::indexed(5)}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ScreenModel m(330, 110);
    m.feed(render_picture(pixels.data(), area, colour_codes(colours, c.mode)));
    EXPECT_EQ(m.at(1, 2).fg, c.top);
    EXPECT_EQ(m.at(1, 2).bg, c.bottom);
    EXPECT_EQ(m.at(2, 5).bg, c.top);  // one colour top and bottom: a blank
  }
}

TEST(GraphicsRender, PaletteStepsCarryOnlyChangedEntriesOneASequence) {
  Colours before{};
  for (std::size_t i = 0; i < 256; ++i) before[i] = {static_cast<std::uint8_t>(i), 2, 3};
  Colours after = before;
  after[16] = {1, 2, 3};
  after[255] = {0xFC, 0x80, 0x04};
  for (const ColourSyntax syntax : {ColourSyntax::Hash, ColourSyntax::Rgb}) {
    SCOPED_TRACE(static_cast<int>(syntax));
    // st applies only the first colour of a sequence: each must still arrive.
    for (const ModelTerminal& terminal : {ModelTerminal::xterm(), ModelTerminal::st()}) {
      ScreenModel m(10, 10);
      m.behave_as(terminal);
      const std::string bytes = render_palette(&before, after, syntax);
      m.feed(bytes);
      EXPECT_EQ(m.counts().palette_sets, 2u);
      EXPECT_EQ(m.counts().palette_entries, 2u);
      EXPECT_EQ(m.palette().at(16), (Rgb8{1, 2, 3}));
      EXPECT_EQ(m.palette().at(255), (Rgb8{0xFC, 0x80, 0x04}));
      // Each ends with ST, never BEL (a BEL makes xterm repaint at once), and the run
      // with a CSI, at which xterm repaints once.
      EXPECT_EQ(bytes.find('\a'), std::string::npos);
      EXPECT_TRUE(bytes.ends_with(std::string(kStringTerminator) + "\x1b[m"));
    }
    EXPECT_EQ(render_palette(&after, after, syntax), "");
    ScreenModel m(10, 10);
    m.feed(render_palette(nullptr, after, syntax));
    EXPECT_EQ(m.counts().palette_entries, 256u);
  }
}

TEST(GraphicsRender, AFullPaletteStepIsAboutFourKilobytesShortAndFiveInRgb) {
  Colours before{}, after{};
  for (std::size_t i = 16; i < 256; ++i) after[i] = {0xFF, 0xFF, 0xFF};
  // 84 entries of two digits, 156 of three; ESC ] 4 ; i ; colour ESC \ each.
  const std::size_t framing = 84 * 2 + 156 * 3 + 240 * 7 + 3;
  EXPECT_EQ(render_palette(&before, after, ColourSyntax::Hash).size(), framing + 240 * 7);
  EXPECT_EQ(render_palette(&before, after, ColourSyntax::Rgb).size(), framing + 240 * 12);
}

}  // namespace

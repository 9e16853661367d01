// Text mode 3 as terminal output, parsed back by the test terminal.

#include "platform/terminal/text_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "screen_model.h"

namespace {

using namespace terminal;

// Draws text screens with render_text and feeds the bytes to a ScreenModel, so the tests judge
// what a terminal would show and not the exact escape sequences. A null previous screen asks for a
// full draw; a pointer to one asks for the differences, which make sense only on a model that
// already shows that screen. The model also counts glyphs, bells and control bytes, which reveals
// output that looks right but was sent wastefully or as raw controls.
TextScreen sample_screen() {
  TextScreen t;
  t.blank(0x07);
  const std::string hello = "Hello";
  for (std::size_t i = 0; i < hello.size(); ++i)
    t.at(3, 10 + static_cast<int>(i)) = {static_cast<std::uint8_t>(hello[i]), 0x1E};
  // In an attribute byte the high four bits are the background and the low four the text colour:
  // 0x4F is 15 on 4, 0xC9 is 9 on 12, and 0x21 is 1 on 2.
  t.at(0, 0) = {0x01, 0x4F};    // a control byte: its picture
  t.at(24, 79) = {0xDB, 0xC9};  // bit 7: bright background
  t.at(12, 40) = {0x07, 0x21};  // BEL's picture, not a bell
  t.cursor_row = 3;
  t.cursor_col = 15;
  return t;
}

// Starts from a fresh model, so the bytes have to be a full draw.
ScreenModel shown(const std::string& bytes) {
  ScreenModel m(kTextCols, kTextRows);
  m.feed(bytes);
  return m;
}

TEST(TextRender, EveryCellAppearsAsItsGlyphInItsColours) {
  struct Case {
    const char* name;
    ColourDepth depth;
    // The colours expected for VGA colours 4 (red), 14 (yellow) and 12 (light red).
    ModelColour red, yellow, light_red;
  };
  // The 256-colour values lie in the 6x6x6 cube, numbered 16 + 36r + 6g + b: 124 is (3,0,0), 227
  // is (5,5,1) and 203 is (5,1,1). In the 16-colour row the red and blue bits trade places, so VGA
  // 4, 14 and 12 become 1, 11 and 9.
  const std::vector<Case> cases = {
      {"truecolor", ColourDepth::TrueColour, ModelColour::of({0xAA, 0, 0}),
       ModelColour::of({0xFF, 0xFF, 0x55}), ModelColour::of({0xFF, 0x55, 0x55})},
      {"256", ColourDepth::Colour256, ModelColour::indexed(124), ModelColour::indexed(227),
       ModelColour::indexed(203)},
      {"16", ColourDepth::Colour16, ModelColour::indexed(1), ModelColour::indexed(11),
       ModelColour::indexed(9)},
  };
  const TextScreen t = sample_screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenModel m = shown(render_text(nullptr, t, c.depth));
    EXPECT_EQ(m.row_text(3).substr(10, 5), U"Hello");
    EXPECT_EQ(m.at(3, 10).fg, c.yellow);
    EXPECT_EQ(m.at(0, 0).glyph, kCp437ToUnicode[0x01]);
    EXPECT_EQ(m.at(0, 0).bg, c.red);
    EXPECT_EQ(m.at(24, 79).glyph, U'\u2588');
    EXPECT_EQ(m.at(24, 79).bg, c.light_red);  // bright, not blinking
    EXPECT_EQ(m.at(12, 40).glyph, kCp437ToUnicode[0x07]);
    EXPECT_EQ(m.counts().bells, 0u);
    EXPECT_EQ(m.counts().raw_controls, 0u);
    EXPECT_EQ(m.counts().line_ends, 0u);
    // A full draw sends every cell, blanks included, and each one once.
    EXPECT_EQ(m.counts().glyphs, static_cast<std::size_t>(kTextCols * kTextRows));
    EXPECT_EQ(m.cursor_row(), 3);
    EXPECT_EQ(m.cursor_col(), 15);
  }
}

// Each of the 16 colours appears once as background and once as text: colour 5 gives the attribute
// 0x5A, which is 10 on 5.
TEST(TextRender, ExactVgaColoursInTruecolor) {
  TextScreen t;
  for (int colour = 0; colour < 16; ++colour)
    t.at(0, colour) = {'#', static_cast<std::uint8_t>(colour << 4 | (15 - colour))};
  const ScreenModel m = shown(render_text(nullptr, t, ColourDepth::TrueColour));
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(m.at(0, colour).bg,
              ModelColour::of(kVgaTextColours[static_cast<std::size_t>(colour)]));
    EXPECT_EQ(m.at(0, colour).fg,
              ModelColour::of(kVgaTextColours[static_cast<std::size_t>(15 - colour)]));
  }
}

TEST(TextRender, OnlyChangedCellsAreRedrawn) {
  const TextScreen before = sample_screen();
  TextScreen after = before;
  after.at(3, 10) = {'J', 0x1E};
  after.at(20, 0) = {'x', 0x70};
  after.cursor_col = 16;
  ScreenModel m = shown(render_text(nullptr, before, ColourDepth::TrueColour));
  // Clears the counts of the full draw, so the 2 glyphs expected below belong to the update alone.
  m.reset_counts();
  m.feed(render_text(&before, after, ColourDepth::TrueColour));
  EXPECT_EQ(m.counts().glyphs, 2u);
  EXPECT_EQ(m.row_text(3).substr(10, 5), U"Jello");
  EXPECT_EQ(m.at(20, 0).glyph, U'x');
  EXPECT_EQ(m.at(20, 0).bg, ModelColour::of(kVgaTextColours[7]));
  EXPECT_EQ(m.cursor_col(), 16);
  // The same screen again: nothing to send.
  EXPECT_EQ(render_text(&after, after, ColourDepth::TrueColour), "");
}

// Bright colours lose their high bit. Text colour 14 becomes 6, which is ANSI 3, and bold makes up
// for the loss; background 12 becomes 4, which is ANSI 1, with nothing to mark it as bright.
TEST(TextRender, EightColoursShowBrightTextInBoldAndEveryBackgroundDim) {
  const ScreenModel m = shown(render_text(nullptr, sample_screen(), ColourDepth::Colour8));
  EXPECT_EQ(m.at(3, 10).fg, ModelColour::indexed(3));  // yellow: bold brown
  EXPECT_TRUE(m.at(3, 10).bold);
  EXPECT_EQ(m.at(0, 0).bg, ModelColour::indexed(1));
  EXPECT_EQ(m.at(12, 40).fg, ModelColour::indexed(4));  // blue on green: no bold
  EXPECT_FALSE(m.at(12, 40).bold);
  EXPECT_EQ(m.at(24, 79).bg, ModelColour::indexed(1));  // light red behind: red
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const ModelCell& cell = m.at(row, col);
      for (const ModelColour& colour : {cell.fg, cell.bg}) {
        // A default colour carries no table index to check.
        if (colour.kind != ModelColour::Kind::Default) {
          EXPECT_LT(colour.index, 8);
        }
      }
    }
  }
}

// In the DEC set the byte q draws a horizontal line, so the letter q in the middle of the frame
// forces a switch back to plain text and then into the set again. ANSI_X3.4-1968 is the name glibc
// gives to ASCII.
TEST(TextRender, ANarrowSetDrawsLinesWithDecGraphicsAndSendsNoUtf8) {
  TextScreen t;
  t.blank(0x07);
  // ╔═╗q│─: a letter that names a line in the DEC set among them.
  const std::uint8_t frame[] = {0xC9, 0xCD, 0xBB, 'q', 0xB3, 0xC4};
  for (int i = 0; i < 6; ++i) t.at(2, 10 + i) = {frame[i], 0x1F};
  const std::string bytes =
      render_text(nullptr, t, ColourDepth::Colour256, {}, Charset("ANSI_X3.4-1968"));
  for (char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  const ScreenModel m = shown(bytes);
  // Double lines as single ones; the set switched for the lines only, and back at the end.
  EXPECT_EQ(m.row_text(2).substr(10, 6), U"┌─┐q│─");
  // Comparing the last occurrences shows that the output does not end with line drawing on, which
  // would turn later letters into lines.
  EXPECT_GT(bytes.rfind(kLineDrawingOff), bytes.rfind(kLineDrawingOn));
  EXPECT_EQ(m.row_text(3).substr(0, 5), U"     ");  // blanks are still blanks
}

// The screen holds blanks alone, so each m in the output ends a colour sequence. The count of 1
// also rules out setting the colours again on each row or resetting them at the end.
TEST(TextRender, ARunOfOneAttributeSetsItsColoursOnce) {
  TextScreen t;
  t.blank(0x1F);
  const std::string bytes = render_text(nullptr, t, ColourDepth::Colour16);
  std::size_t sgr = 0;
  for (std::size_t at = bytes.find('m'); at != std::string::npos; at = bytes.find('m', at + 1))
    ++sgr;
  EXPECT_EQ(sgr, 1u);
}

}  // namespace

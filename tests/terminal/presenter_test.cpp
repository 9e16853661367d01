// What goes to the terminal frame by frame: text diffs, the palette-mode stream, the
// coalesced colouring frames, resizes and the small-terminal notice. The clock is given.

#include "platform/terminal/presenter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kitty_commands.h"
#include "pixel_frames.h"
#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/terminal/escape_codes.h"
#include "platform/terminal/kitty_render.h"
#include "screen_model.h"
#include "sixel_decoder.h"

namespace {

using namespace terminal;

constexpr std::string_view kSetColours = "\x1b]4;";
constexpr Rgb8 kCubeLightMagenta{255, 95, 255};  // the nearest the standard table has

struct Fixture {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  MachineView view;
  ScreenModel screen{80, 25};

  explicit Fixture(GraphicsMode graphics, ColourDepth depth = ColourDepth::TrueColour,
                   std::optional<CellSize> cell = std::nullopt)
      : presenter(depth, graphics, PaletteOutput{ColourSyntax::Hash, colour_table_restore({})}) {
    view.size.cell = cell;
  }

  // The exit would set the colour table back: it was changed.
  bool undoes_palette() const {
    return presenter.undo().find(colour_table_restore({})) != std::string::npos;
  }

  // Without a time, a tenth of a second after the last frame: nothing is held back.
  Presenter::Frame show(std::optional<std::uint64_t> now_ms = std::nullopt) {
    clock_ms = now_ms.value_or(clock_ms + 100);
    capture(*pc, view);
    Presenter::Frame f = presenter.present(view, clock_ms);
    screen.feed(f.bytes);
    if (!screen.take_answers().empty()) presenter.answered(clock_ms);  // a DA1 reply
    return f;
  }
  void enter_graphics() {
    bios_set_mode(*pc, kModeVga256);
    for (std::size_t i = 0; i < kScreenBytes; ++i)
      pc->video_memory[i] = static_cast<std::uint8_t>(16 + i % 240);
  }
  void step_palette(std::uint8_t red) {
    pc->dac.out(kDacWriteIndex, 16);
    for (int i = 16; i < 256; ++i) {
      pc->dac.out(kDacData, red);
      pc->dac.out(kDacData, static_cast<std::uint8_t>(i & 63));
      pc->dac.out(kDacData, 3);
    }
  }
  void resize(int cols, int rows) {
    view.size = {cols, rows, view.size.cell};
    screen.resize(cols, rows);
  }

  Presenter presenter;
  std::uint64_t clock_ms = 0;
};

TEST(Presenter, PaletteModeDrawsThePictureOnceThenSendsOnlyColours) {
  Fixture f(GraphicsMode::Palette);
  f.show();
  f.enter_graphics();
  f.step_palette(1);
  f.screen.reset_counts();
  f.show();
  EXPECT_EQ(f.screen.counts().glyphs, 66u * 25u);
  EXPECT_FALSE(f.screen.cursor_visible());
  EXPECT_EQ(f.screen.palette().at(16), (Rgb8{dac_to_8bit(1), dac_to_8bit(16), dac_to_8bit(3)}));
  EXPECT_TRUE(f.undoes_palette());
  EXPECT_TRUE(f.presenter.has_hidden_cursor());

  for (std::uint8_t step = 2; step < 12; ++step) {
    SCOPED_TRACE(step);
    f.step_palette(step);
    f.screen.reset_counts();
    const std::size_t bytes = f.show().bytes.size();
    EXPECT_EQ(f.screen.counts().glyphs, 0u);
    EXPECT_EQ(f.screen.counts().palette_sets, 240u);
    EXPECT_EQ(f.screen.counts().palette_entries, 240u);
    EXPECT_LE(bytes, 4002u);  // the step's 3,999 and its DA1 request
    EXPECT_EQ(f.screen.palette().at(200),
              (Rgb8{dac_to_8bit(step), dac_to_8bit(200 & 63), dac_to_8bit(3)}));
  }
  // Nothing changed: nothing sent.
  EXPECT_EQ(f.show().bytes, "");
}

TEST(Presenter, PaletteModeCellsAreTheFrameBufferIndices) {
  Fixture f(GraphicsMode::Palette);
  f.enter_graphics();
  f.pc->video_memory[0] = 77;                 // source (0, 0): top of cell (0, 7)
  f.pc->video_memory[4 * kScreenWidth] = 78;  // source row 4 is pixel row 1: its bottom
  f.show();
  EXPECT_EQ(f.screen.at(0, 7).fg, ModelColour::indexed(77));
  EXPECT_EQ(f.screen.at(0, 7).bg, ModelColour::indexed(78));
}

TEST(Presenter, LeavingGraphicsResetsTheColourTableAndShowsTheCursor) {
  Fixture f(GraphicsMode::Palette);
  f.enter_graphics();
  f.show();
  bios_set_mode(*f.pc, kModeText);
  f.pc->text.at(1, 1) = {'A', 0x1E};
  f.screen.reset_counts();
  f.show();
  EXPECT_EQ(f.screen.counts().palette_resets, 1u);
  EXPECT_TRUE(f.screen.palette().empty());
  EXPECT_TRUE(f.screen.cursor_visible());
  EXPECT_EQ(f.screen.at(1, 1).glyph, U'A');
  // Back in graphics, the whole table goes out again.
  f.enter_graphics();
  f.screen.reset_counts();
  f.show();
  EXPECT_EQ(f.screen.counts().palette_entries, 256u);
}

TEST(Presenter, TextColoursAreExactWhereTheTerminalCanShowThem) {
  struct Case {
    const char* name;
    ColourDepth depth;
    GraphicsMode graphics;
    std::size_t entries_set;  // by OSC 4 in the first frame
    ModelColour::Kind kind;   // of the cells' colours
    Rgb8 light_magenta;       // as it shows
  };
  const Rgb8 exact = kVgaTextColours[13];
  const std::vector<Case> cases = {
      {"256 colours, palette", ColourDepth::Colour256, GraphicsMode::Palette, 16,
       ModelColour::Kind::Indexed, exact},
      {"16 colours, palette", ColourDepth::Colour16, GraphicsMode::Palette, 16,
       ModelColour::Kind::Indexed, exact},
      {"true colour", ColourDepth::TrueColour, GraphicsMode::Palette, 0, ModelColour::Kind::Rgb,
       exact},
      {"256 colours, no palette", ColourDepth::Colour256, GraphicsMode::Colour256, 0,
       ModelColour::Kind::Indexed, kCubeLightMagenta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.graphics, c.depth);
    // Row 0: every colour in front of every other.
    for (int colour = 0; colour < 16; ++colour)
      f.pc->text.at(0, colour) = {'#', static_cast<std::uint8_t>(colour << 4 | (15 - colour))};
    const std::string bytes = f.show().bytes;
    EXPECT_EQ(f.screen.counts().palette_entries, c.entries_set);
    EXPECT_EQ(f.undoes_palette(), c.entries_set > 0);  // so its undo is pushed
    // Defined before the first cell that shows them.
    EXPECT_EQ(bytes.find(kSetColours) < bytes.find('#'), c.entries_set > 0);
    EXPECT_EQ(f.screen.at(0, 2).fg.kind, c.kind);
    EXPECT_EQ(f.screen.rgb_of(f.screen.at(0, 2).fg), c.light_magenta);
    if (c.light_magenta != exact) continue;
    for (int colour = 0; colour < 16; ++colour) {
      SCOPED_TRACE(colour);
      const ModelCell& cell = f.screen.at(0, colour);
      EXPECT_EQ(f.screen.rgb_of(cell.bg), kVgaTextColours[static_cast<std::size_t>(colour)]);
      EXPECT_EQ(f.screen.rgb_of(cell.fg), kVgaTextColours[static_cast<std::size_t>(15 - colour)]);
    }
  }
}

TEST(Presenter, TextColourEntriesGoOutOnceAndAgainAfterPaletteGraphics) {
  Fixture f(GraphicsMode::Palette, ColourDepth::Colour256);
  f.pc->text.at(1, 1) = {'H', 0x0D};
  f.show();
  // Changed cells and a resize redraw cells only: the entries are still set.
  f.pc->text.at(2, 2) = {'x', 0x1E};
  f.screen.reset_counts();
  f.show();
  f.resize(100, 30);  // centred: 10 columns and 2 rows on
  f.show();
  EXPECT_EQ(f.screen.counts().palette_sets, 0u);
  EXPECT_EQ(f.screen.rgb_of(f.screen.at(4, 12).fg), kVgaTextColours[14]);
  EXPECT_EQ(f.screen.rgb_of(f.screen.at(4, 12).bg), kVgaTextColours[1]);

  f.enter_graphics();
  f.show();
  EXPECT_EQ(f.screen.palette().size(), 256u);
  bios_set_mode(*f.pc, kModeText);
  f.pc->text.at(1, 1) = {'H', 0x0D};
  f.screen.reset_counts();
  const std::string bytes = f.show().bytes;
  EXPECT_EQ(f.screen.counts().palette_resets, 1u);
  EXPECT_EQ(f.screen.counts().palette_entries, 16u);
  EXPECT_LT(bytes.find(kResetPalette), bytes.find(kSetColours));
  EXPECT_EQ(f.screen.palette().size(), 16u);  // the picture's colours are gone
  EXPECT_EQ(f.screen.rgb_of(f.screen.at(3, 11).fg), kVgaTextColours[13]);
  EXPECT_EQ(f.screen.rgb_of(f.screen.at(3, 11).bg), kVgaTextColours[0]);
}

TEST(Presenter, ColouringModesCoalesceFramesToThirtyASecond) {
  Fixture f(GraphicsMode::TrueColour);
  f.enter_graphics();
  EXPECT_FALSE(f.show(1000).bytes.empty());
  // Steps 10 ms apart: only those at least 34 ms after the last frame are drawn.
  int frames = 0;
  std::optional<std::uint64_t> retry;
  for (std::uint64_t t = 1010; t < 2000; t += 10) {
    f.step_palette(static_cast<std::uint8_t>(t / 10));
    const Presenter::Frame frame = f.show(t);
    if (!frame.bytes.empty()) ++frames;
    if (frame.bytes.empty()) retry = frame.retry_at_ms;
  }
  EXPECT_LE(frames, 30);
  EXPECT_GE(frames, 24);
  ASSERT_TRUE(retry.has_value());
  // The held-back frame is the newest state, drawn when it is due.
  f.screen.reset_counts();
  f.show(*retry);
  EXPECT_EQ(f.screen.at(0, 7).fg, ModelColour::of(f.view.colours[16]));
  EXPECT_GT(f.screen.counts().glyphs, 0u);
}

TEST(Presenter, ColouringModesRedrawWhenTheDacChanges) {
  Fixture f(GraphicsMode::Colour256);
  f.enter_graphics();
  f.show(0);
  f.screen.reset_counts();
  EXPECT_EQ(f.show(100).bytes, "");  // unchanged
  f.step_palette(63);
  f.show(200);
  EXPECT_GT(f.screen.counts().glyphs, 0u);
  EXPECT_EQ(f.screen.counts().palette_sets, 0u);
  EXPECT_FALSE(f.undoes_palette());
}

TEST(Presenter, ASmallTerminalShowsTheNoticeUntilItIsEnlarged) {
  Fixture f(GraphicsMode::Palette);
  f.pc->text.at(0, 0) = {'Q', 0x07};
  f.resize(80, 19);
  f.show();
  EXPECT_EQ(f.screen.row_text(0).substr(0, 37), U"Too small: need 80x20. Ctrl-\\ quits. ");
  EXPECT_EQ(f.show().bytes, "");  // shown once
  f.resize(100, 30);
  f.show();
  EXPECT_EQ(f.screen.at(2, 10).glyph, U'Q');  // centred
  EXPECT_EQ(f.screen.row_text(3).substr(10, 5), U"     ");
}

// The notice names the least size that shows the text, and fits a 40-column terminal.
TEST(Presenter, TheNoticeNamesTheSizeTextNeeds) {
  const std::string least = std::to_string(kTextCols) + "x" + std::to_string(kFewestTextRows);
  EXPECT_NE(kTooSmallNotice.find("need " + least + "."), std::string_view::npos);
  EXPECT_LE(kTooSmallNotice.size(), 40u);
  EXPECT_TRUE(shows_notice(kModeText, {kTextCols - 1, kTextRows, std::nullopt}));
  EXPECT_TRUE(shows_notice(kModeText, {kTextCols, kFewestTextRows - 1, std::nullopt}));
  EXPECT_FALSE(shows_notice(kModeText, {kTextCols, kFewestTextRows, std::nullopt}));
  EXPECT_FALSE(shows_notice(kModeVga256, {40, 10, std::nullopt}));  // pictures scale
}

TEST(Presenter, ANarrowTerminalGetsTheNoticeWrapped) {
  Fixture f(GraphicsMode::Palette);
  f.resize(30, 5);
  f.show();
  EXPECT_EQ(f.screen.row_text(0), U"Too small: need 80x20. Ctrl-\\ ");
  EXPECT_EQ(f.screen.row_text(1).substr(0, 7), U"quits. ");
  f.resize(10, 2);  // as much as fits
  f.show();
  EXPECT_EQ(f.screen.row_text(0), U"Too small:");
  EXPECT_EQ(f.screen.row_text(1), U" need 80x2");
}

// Where no alternate screen hides what was drawn, the shell's next line starts at column 1
// of the line below it, in the terminal's own colours; the notice goes, its line stays.
TEST(Presenter, LeavingPutsTheCursorOnTheLineBelowWhatWasDrawn) {
  struct Case {
    const char* name;
    int cols, rows;
    int last_text_row;  // of the 25 with text; -1: none; -2: mode 13h
    int cursor_row;     // where the cursor is after leaving
  };
  const std::vector<Case> cases = {
      {"menu", 80, 25, 14, 15},
      {"menu centred", 100, 30, 24, 27},  // rows 2..26 of the terminal
      {"last text row", 80, 25, 24, 24},  // the screen scrolls a line
      {"24 rows", 80, 24, 10, 11},        // rows 0..23 of the 25: the cursor's is 0
      {"blank", 100, 30, -1, 2},          // the top of the text's place
      {"picture", 80, 25, -2, 24},        // 66x25 cells: scrolled a line
      {"notice", 60, 10, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(GraphicsMode::Colour256, ColourDepth::Colour256);
    f.resize(c.cols, c.rows);
    if (c.last_text_row == -2) {
      f.enter_graphics();
    } else if (c.last_text_row >= 0) {
      f.pc->text.at(c.last_text_row, 5) = {'Z', 0x1E};
      f.pc->text.cursor_row = 0;
    }
    f.show();
    const int above = c.cursor_row - 1;
    f.screen.feed(f.presenter.leave());
    EXPECT_EQ(f.screen.cursor_row(), c.cursor_row);
    EXPECT_EQ(f.screen.cursor_col(), 0);
    EXPECT_EQ(f.screen.pen(), ModelCell{});  // attributes reset
    EXPECT_EQ(f.screen.row_text(c.cursor_row), std::u32string(c.cols, U' '));
    if (c.last_text_row == -2) {
      EXPECT_EQ(f.screen.at(above, 7).glyph, U'▀');
      EXPECT_EQ(f.screen.at(c.cursor_row, 7).bg, ModelColour{});  // the new line's own
    } else if (c.last_text_row >= 0 && c.cols >= kTextCols) {     // not the notice
      EXPECT_EQ(f.screen.row_text(above).find(U'Z'), c.cols > kTextCols ? 15u : 5u);
    }
  }
}

TEST(Presenter, NothingShownLeavesNothingToDo) {
  const Fixture f(GraphicsMode::Palette);
  EXPECT_EQ(f.presenter.leave(), "");
}

TEST(Presenter, AResizeRedrawsThePictureInTheNewArea) {
  Fixture f(GraphicsMode::Palette);
  f.enter_graphics();
  f.show();
  f.resize(160, 50);
  f.screen.reset_counts();
  f.show();
  EXPECT_EQ(f.screen.counts().glyphs, 133u * 50u);
  EXPECT_EQ(f.screen.counts().palette_sets, 0u);  // the table is still set
  EXPECT_EQ(f.screen.at(0, 13).fg, ModelColour::indexed(16));
}

TEST(Presenter, ColourTableUpdatesAtMost70ASecondTheNewestState) {
  Fixture f(GraphicsMode::Palette);
  f.enter_graphics();
  f.show(0);
  // A step every millisecond for a second, each frame answered at once.
  int updates = 0;
  std::optional<std::uint64_t> retry;
  for (std::uint64_t t = 1; t <= 1000; ++t) {
    f.step_palette(static_cast<std::uint8_t>(t % 64));
    const Presenter::Frame frame = f.show(t);
    if (!frame.bytes.empty()) ++updates;
    retry = frame.retry_at_ms;
  }
  EXPECT_LE(updates, 67);
  EXPECT_GE(updates, 60);
  ASSERT_TRUE(retry.has_value());
  f.show(*retry);
  EXPECT_EQ(f.screen.palette().at(200), f.view.colours[200]);
}

TEST(Presenter, AColourTableUpdateWaitsForTheAnswerToTheLastAtMostASecond) {
  Presenter presenter(ColourDepth::Colour256, GraphicsMode::Palette);
  auto pc = std::make_unique<Pc>();
  bios_set_mode(*pc, kModeVga256);
  MachineView view;
  capture(*pc, view);
  const std::string first = presenter.present(view, 0).bytes;
  EXPECT_TRUE(first.ends_with(kDeviceAttributesRequest));
  pc->dac.out(kDacWriteIndex, 16);
  for (int c = 0; c < 3; ++c) pc->dac.out(kDacData, 40);
  capture(*pc, view);
  // No answer yet: held back until the limit.
  const Presenter::Frame held = presenter.present(view, 100);
  EXPECT_EQ(held.bytes, "");
  EXPECT_EQ(held.retry_at_ms, kAnswerLimitMs);
  EXPECT_FALSE(presenter.present(view, kAnswerLimitMs).bytes.empty());
  // Answered quickly: due after the interval.
  presenter.answered(kAnswerLimitMs + 2);
  pc->dac.out(kDacWriteIndex, 16);
  for (int c = 0; c < 3; ++c) pc->dac.out(kDacData, 50);
  capture(*pc, view);
  EXPECT_FALSE(presenter.present(view, kAnswerLimitMs + kPaletteIntervalMs).bytes.empty());
  // Answered after 90 ms (a slowish terminal): the next waits as long again.
  const std::uint64_t sent = kAnswerLimitMs + kPaletteIntervalMs;
  presenter.answered(sent + 90);
  pc->dac.out(kDacWriteIndex, 16);
  for (int c = 0; c < 3; ++c) pc->dac.out(kDacData, 60);
  capture(*pc, view);
  const Presenter::Frame paused = presenter.present(view, sent + 91);
  EXPECT_EQ(paused.bytes, "");
  EXPECT_EQ(paused.retry_at_ms, sent + 180);
  EXPECT_FALSE(presenter.present(view, sent + 180).bytes.empty());
}

// A terminal that answered nothing at the start is paced by the clock, asked DA1 once a
// second; an answer brings pacing by answers back, and three missed answers in a row the
// clock again.
class ClockPacing : public ::testing::TestWithParam<GraphicsMode> {};
INSTANTIATE_TEST_SUITE_P(Presenter, ClockPacing,
                         ::testing::Values(GraphicsMode::Palette, GraphicsMode::Colour256),
                         [](const auto& info) {
                           return info.param == GraphicsMode::Palette ? "palette" : "cells";
                         });

// Colour-table updates and whole pictures alike, at the VGA's rate.
TEST_P(ClockPacing, ASilentTerminalGetsEveryFrameAtTheVgaRate) {
  Presenter presenter(ColourDepth::Colour256, GetParam(), {}, true, false);
  auto pc = std::make_unique<Pc>();
  bios_set_mode(*pc, kModeVga256);
  MachineView view;
  std::uint8_t red = 0;
  const auto step = [&](std::uint64_t now_ms) {
    pc->dac.out(kDacWriteIndex, 16);
    for (int c = 0; c < 3; ++c) pc->dac.out(kDacData, ++red);
    capture(*pc, view);
    return presenter.present(view, now_ms);
  };
  int asked = 0;
  std::uint64_t now = 0;
  for (; now < 2 * kClockPacedAskMs; now += kPaletteIntervalMs) {
    const Presenter::Frame f = step(now);
    EXPECT_FALSE(f.bytes.empty()) << "held back at " << now << " ms";
    asked += f.bytes.ends_with(kDeviceAttributesRequest);
  }
  EXPECT_EQ(asked, 2);  // at 0 and after a second, not with every frame
  presenter.answered(now);
  EXPECT_TRUE(step(now).bytes.ends_with(kDeviceAttributesRequest));
  EXPECT_EQ(step(now + kPaletteIntervalMs).bytes, "");  // waits for its answer now
  // Three answers missed in a row: the clock again.
  for (int missed = 0; missed < kMissedAnswersInARow; ++missed) {
    now += kAnswerLimitMs;
    EXPECT_FALSE(step(now).bytes.empty());
  }
  now += kPaletteIntervalMs;
  EXPECT_FALSE(step(now).bytes.empty());
  EXPECT_FALSE(step(now + kPaletteIntervalMs).bytes.empty());
}

TEST(Presenter, ATerminalSlowAtColourTableUpdatesInARowGetsColouredPictures) {
  constexpr std::uint64_t kSlow = kSlowPaletteMs + 1;  // rxvt-unicode: 600 ms for a full step
  constexpr std::uint64_t kQuick = 5;
  constexpr std::optional<std::uint64_t> kNotInTime;  // past the answer limit: the next frame
  struct Case {
    const char* name;
    std::vector<std::optional<std::uint64_t>> answer_after_ms;  // one per colour-table update
    bool coloured;
  };
  const Case cases[] = {
      {"slow every time", {kSlow, kSlow, kSlow}, true},
      {"slow once, as on a busy machine", {kSlow}, false},
      {"a quick answer between", {kSlow, kSlow, kQuick, kSlow, kSlow}, false},
      {"slow only after quick ones", {kQuick, kSlow, kSlow, kSlow}, true},
      // rxvt-unicode on a busy machine: the clock would flood it with colour sets.
      {"never in time", {kNotInTime, kNotInTime, kNotInTime}, true},
      {"not in time once", {kQuick, kNotInTime, kQuick}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(GraphicsMode::Palette, ColourDepth::Colour256);
    f.enter_graphics();
    f.show(0);  // a first picture may take long; a step of colours alone may not
    std::uint64_t now = 100;
    std::uint8_t red = 8;
    for (const std::optional<std::uint64_t> took : c.answer_after_ms) {
      f.step_palette(red++);
      capture(*f.pc, f.view);
      f.screen.feed(f.presenter.present(f.view, now).bytes);
      f.screen.take_answers();
      if (took) f.presenter.answered(now + *took);
      now += took ? 3 * *took : kAnswerLimitMs + 1;
    }
    f.step_palette(red);
    f.screen.reset_counts();
    f.show(now);
    if (c.coloured) {
      // The table set back, the picture drawn again in the nearest standard colours.
      EXPECT_EQ(f.screen.counts().palette_resets, 1u);
      EXPECT_TRUE(f.screen.table_as_at_start());
      EXPECT_EQ(f.screen.counts().glyphs, 66u * 25u);
      EXPECT_EQ(f.screen.at(0, 7).fg, ModelColour::indexed(nearest_256(f.view.colours[16])));
    } else {
      EXPECT_EQ(f.screen.counts().glyphs, 0u);
      EXPECT_EQ(f.screen.counts().sets_of_entry.at(16), 1u);
    }
  }
}

TEST(Presenter, TextIsCentredWithTheVgaBorderBlackAround) {
  for (const ColourDepth depth :
       {ColourDepth::TrueColour, ColourDepth::Colour256, ColourDepth::Colour16}) {
    SCOPED_TRACE(static_cast<int>(depth));
    Fixture f(GraphicsMode::TrueColour, depth);
    f.pc->text.at(0, 0) = {'Q', 0x1E};
    f.resize(120, 41);
    f.show();
    EXPECT_EQ(f.screen.at(8, 20).glyph, U'Q');
    for (const auto& [row, col] :
         {std::pair{0, 0}, std::pair{7, 20}, std::pair{40, 119}, std::pair{20, 100}}) {
      SCOPED_TRACE(row * 1000 + col);
      const ModelColour bg = f.screen.at(row, col).bg;
      EXPECT_NE(bg.kind, ModelColour::Kind::Default);
      if (depth == ColourDepth::Colour16) {
        EXPECT_EQ(bg, ModelColour::indexed(0));
      } else {
        EXPECT_EQ(f.screen.rgb_of(bg), (Rgb8{0, 0, 0}));
      }
    }
  }
}

TEST(Presenter, AroundThePictureIsTheBorderColourDacZero) {
  for (const GraphicsMode mode : {GraphicsMode::Palette, GraphicsMode::TrueColour}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Fixture f(mode);
    f.enter_graphics();
    f.resize(200, 40);  // the picture is 106 wide: 47 columns on either side
    f.show();
    const ModelColour bg = f.screen.at(10, 5).bg;
    EXPECT_EQ(f.screen.rgb_of(bg), f.view.colours[0]);
    EXPECT_EQ(f.screen.at(10, 5).glyph, U' ');
  }
}

TEST(Presenter, TwentyFourRowsShowTheRowsThatHoldSomething) {
  struct Case {
    const char* name;
    bool row0_written;
    int cursor_row;
    int first_row;  // of the text screen at the terminal's row 0
  };
  const std::vector<Case> cases = {
      {"row 0 blank", false, 5, 1},
      {"row 0 blank, cursor on row 24", false, 24, 1},
      {"row 0 written", true, 5, 0},
      {"row 0 written, cursor on row 24", true, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(GraphicsMode::TrueColour);
    f.pc->text.blank(0x07);
    for (int row = c.row0_written ? 0 : 1; row < kTextRows; ++row) {
      f.pc->text.at(row, 40) = {static_cast<std::uint8_t>('A' + row), 0x07};
    }
    f.pc->text.cursor_row = static_cast<std::uint8_t>(c.cursor_row);
    f.resize(80, 24);
    f.show();
    EXPECT_EQ(f.screen.at(0, 40).glyph,
              c.row0_written || c.first_row == 1 ? static_cast<char32_t>('A' + c.first_row) : U' ');
    EXPECT_EQ(f.screen.at(23, 40).glyph, static_cast<char32_t>('A' + c.first_row + 23));
    EXPECT_EQ(f.screen.cursor_row(), std::min(c.cursor_row - c.first_row, 23));
  }
  // Row 0 filled later: the view moves up and everything is drawn again.
  Fixture f(GraphicsMode::TrueColour);
  f.pc->text.at(24, 0) = {'Z', 0x07};
  f.resize(80, 24);
  f.show();
  EXPECT_EQ(f.screen.at(23, 0).glyph, U'Z');
  f.pc->text.at(0, 0) = {'Y', 0x07};
  f.show();
  EXPECT_EQ(f.screen.at(0, 0).glyph, U'Y');
  EXPECT_EQ(f.screen.at(23, 0).glyph, U' ');
}

// 20 to 23 rows (tmux's pane in an 80x24 terminal has 23): the rows that hold something
// where they fit, else those that end at the cursor's.
TEST(Presenter, ShortTerminalsShowTheRowsThatHoldSomethingOrTheCursor) {
  struct Case {
    const char* name;
    int rows;         // the terminal's
    int first, last;  // the text screen's rows that hold something
    int cursor_row;
    int first_shown;
  };
  const std::vector<Case> cases = {
      {"23 rows, rows 1-22 written", 23, 1, 22, 5, 1},
      {"23 rows, rows 1-22 written, cursor on 23", 23, 1, 22, 23, 1},
      {"23 rows, rows 2-24 written", 23, 2, 24, 24, 2},
      {"20 rows, rows 3-22 written", 20, 3, 22, 3, 3},
      {"20 rows, all written, cursor at the top", 20, 0, 24, 0, 0},
      {"20 rows, all written, cursor on 12", 20, 0, 24, 12, 0},
      {"20 rows, all written, cursor on 22", 20, 0, 24, 22, 3},
      {"21 rows, all written, cursor on the last", 21, 0, 24, 24, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(GraphicsMode::TrueColour);
    f.pc->text.blank(0x07);
    for (int row = c.first; row <= c.last; ++row) {
      f.pc->text.at(row, 40) = {static_cast<std::uint8_t>('A' + row), 0x07};
    }
    f.pc->text.cursor_row = static_cast<std::uint8_t>(c.cursor_row);
    f.resize(80, c.rows);
    f.show();
    for (int shown = 0; shown < c.rows; ++shown) {
      const int row = c.first_shown + shown;
      const bool written = row >= c.first && row <= c.last;
      EXPECT_EQ(f.screen.at(shown, 40).glyph, written ? static_cast<char32_t>('A' + row) : U' ')
          << "terminal row " << shown;
    }
    if (c.cursor_row >= c.first_shown && c.cursor_row < c.first_shown + c.rows) {
      EXPECT_EQ(f.screen.cursor_row(), c.cursor_row - c.first_shown);
    }
  }
}

// 80x25 cells of 10x20 pixels: 800x480 above the last row, room for 640x480.
constexpr CellSize kRoomForTwo{10, 20};
constexpr std::string_view kSixelStart = "\x1bP";

// The one sixel image in `bytes`.
DecodedSixel sixel_in(const std::string& bytes) {
  const std::size_t start = bytes.find(kSixelStart);
  const std::size_t end = bytes.find("\x1b\\", start);
  if (start == std::string::npos || end == std::string::npos) throw SixelError("no sixel image");
  return decode_sixel(std::string_view(bytes).substr(start, end + 2 - start));
}

void expect_frame_in_colours(const Presenter::Frame& frame, GraphicsMode mode,
                             const std::vector<std::uint8_t>& pixels, const Colours& colours) {
  if (mode == GraphicsMode::Sixel) {
    const DecodedSixel d = sixel_in(frame.bytes);
    ASSERT_EQ(d.width, 640);
    ASSERT_EQ(d.height, 480);
    std::array<bool, 256> checked{};
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const std::uint8_t want = pixel_frames::scaled(pixels, x, y, 2);
        ASSERT_EQ(d.at(x, y), want) << x << "," << y;
        if (std::exchange(checked[want], true)) continue;
        const Rgb8 got = d.colour(want), c = colours[want];
        EXPECT_LE(std::abs(got.r - c.r) + std::abs(got.g - c.g) + std::abs(got.b - c.b), 3)
            << "register " << int{want};
      }
    }
  } else {
    const KittyStream stream = parse_kitty_stream(frame.bytes);
    const KittyActions actions = kitty_actions(stream);
    ASSERT_EQ(actions.transmissions.size(), 1u);
    EXPECT_EQ(actions.transmissions[0].data, pixel_frames::scaled_rgb(pixels, 2, colours));
  }
}

TEST(Presenter, PixelModesShowTheFrameInTheDacColoursAndRollAt70AtMost) {
  for (const GraphicsMode mode : {GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    SCOPED_TRACE(mode == GraphicsMode::Sixel ? "sixel" : "kitty");
    Fixture f(mode, ColourDepth::Colour256, kRoomForTwo);
    f.enter_graphics();
    expect_frame_in_colours(f.show(), mode, f.view.pixels, f.view.colours);
    std::set<std::string> kitty_ids;
    for (std::uint8_t step = 1; step < 4; ++step) {
      SCOPED_TRACE(int{step});
      f.step_palette(step);
      const Presenter::Frame held = f.show(f.clock_ms + 1);
      EXPECT_EQ(held.bytes, "");
      ASSERT_TRUE(held.retry_at_ms);
      EXPECT_GE(*held.retry_at_ms, f.clock_ms - 1 + kPaletteIntervalMs);
      const Presenter::Frame rolled = f.show(*held.retry_at_ms);
      EXPECT_EQ(rolled.bytes.find(kClearScreen), std::string::npos);  // no blank between steps
      expect_frame_in_colours(rolled, mode, f.view.pixels, f.view.colours);
      if (mode == GraphicsMode::Kitty) {
        const KittyStream stream = parse_kitty_stream(rolled.bytes);
        const KittyActions actions = kitty_actions(stream);
        ASSERT_EQ(actions.deletes.size(), 1u);  // the image shown before
        EXPECT_NE(actions.deletes[0]->key("i"), actions.transmissions[0].first.key("i"));
        kitty_ids.insert(actions.transmissions[0].first.key("i"));
      }
    }
    if (mode == GraphicsMode::Kitty) {
      EXPECT_EQ(kitty_ids.size(), 2u);  // taking turns
    }
  }
}

TEST(Presenter, LeavingPixelGraphicsDeletesTheImage) {
  for (const GraphicsMode mode : {GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    SCOPED_TRACE(mode == GraphicsMode::Sixel ? "sixel" : "kitty");
    Fixture f(mode, ColourDepth::Colour256, kRoomForTwo);
    f.enter_graphics();
    const std::string first = f.show().bytes;
    if (mode == GraphicsMode::Kitty) {
      EXPECT_NE(f.presenter.undo().find(kitty_delete_ours()), std::string::npos);
    }
    bios_set_mode(*f.pc, kModeText);
    const std::string text = f.show().bytes;
    EXPECT_EQ(text.find(kSixelStart), std::string::npos);
    if (mode == GraphicsMode::Sixel) {
      EXPECT_NE(text.find(kClearScreen), std::string::npos);  // which erases sixel pixels
    } else {
      const KittyStream shown = parse_kitty_stream(first);
      const KittyStream left = parse_kitty_stream(text);
      const KittyActions actions = kitty_actions(left);
      ASSERT_EQ(actions.deletes.size(), 1u);
      EXPECT_EQ(actions.deletes[0]->key("i"), kitty_actions(shown).transmissions[0].first.key("i"));
      EXPECT_EQ(f.presenter.undo().find(kitty_delete_ours()), std::string::npos);
    }
  }
}

TEST(Presenter, PixelModesUseCellsWhileThePictureDoesNotFit) {
  // 8x8 cells: 80x25 is 640x192 above the last row, 80x40 is 640x312.
  struct Step {
    int rows;
    bool pixels;
  };
  for (const GraphicsMode mode : {GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    SCOPED_TRACE(mode == GraphicsMode::Sixel ? "sixel" : "kitty");
    Fixture f(mode, ColourDepth::Colour256, CellSize{8, 8});
    f.enter_graphics();
    for (const Step step : {Step{25, false}, Step{40, true}, Step{25, false}}) {
      SCOPED_TRACE(step.rows);
      f.resize(80, step.rows);
      f.screen.reset_counts();
      const std::string bytes = f.show().bytes;
      const bool pixels = mode == GraphicsMode::Sixel
                              ? bytes.find(kSixelStart) != std::string::npos
                              : !kitty_actions(parse_kitty_stream(bytes)).transmissions.empty();
      EXPECT_EQ(pixels, step.pixels);
      if (!step.pixels) {
        EXPECT_GE(f.screen.counts().glyphs, 66u * 25u);  // half blocks
      }
    }
  }
}

// The encoded pixels are kept while only the colours roll: a new picture in the same place
// must still show, and so must the old one coming back.
TEST(Presenter, ANewPictureAtTheSamePlaceIsEncodedAnew) {
  for (const GraphicsMode mode : {GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    SCOPED_TRACE(mode == GraphicsMode::Sixel ? "sixel" : "kitty");
    Fixture f(mode, ColourDepth::Colour256, kRoomForTwo);
    f.enter_graphics();
    const std::vector<std::uint8_t> first(f.pc->video_memory.begin(),
                                          f.pc->video_memory.begin() + kScreenBytes);
    struct Step {
      const char* name;
      bool other_picture;
      std::uint8_t red;  // of the palette step
    };
    for (const Step step : {Step{"first", false, 0}, Step{"rolled", false, 9},
                            Step{"another picture", true, 9}, Step{"the first again", false, 20}}) {
      SCOPED_TRACE(step.name);
      for (std::size_t i = 0; i < kScreenBytes; ++i) {
        f.pc->video_memory[i] =
            step.other_picture ? static_cast<std::uint8_t>(255 - i % 200) : first[i];
      }
      f.step_palette(step.red);
      expect_frame_in_colours(f.show(), mode, f.view.pixels, f.view.colours);
    }
  }
}

// A font change gives the same cells other pixels: the picture is scaled anew, or shown in
// cells while it does not fit.
TEST(Presenter, ANewCellSizeScalesThePictureAnew) {
  struct Step {
    CellSize cell;
    int width;  // of the image, 0 for none
  };
  const std::vector<Step> steps = {
      {kRoomForTwo, 640}, {{20, 40}, 1280}, {{4, 8}, 0}, {kRoomForTwo, 640}};
  for (const GraphicsMode mode : {GraphicsMode::Sixel, GraphicsMode::Kitty}) {
    SCOPED_TRACE(mode == GraphicsMode::Sixel ? "sixel" : "kitty");
    Fixture f(mode, ColourDepth::Colour256, kRoomForTwo);
    f.enter_graphics();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.cell.width);
      f.view.size.cell = step.cell;
      const std::string bytes = f.show().bytes;
      EXPECT_NE(bytes.find(kClearScreen), std::string::npos);  // nothing of the old image
      int width = 0;
      if (mode == GraphicsMode::Sixel) {
        if (bytes.find(kSixelStart) != std::string::npos) width = sixel_in(bytes).width;
      } else {
        const KittyActions actions = kitty_actions(parse_kitty_stream(bytes));
        if (!actions.transmissions.empty()) {
          width = static_cast<int>(actions.transmissions[0].png.width);
        }
      }
      EXPECT_EQ(width, step.width);
    }
  }
}

// The terminal took 90 ms to answer: a colour table or cells wait as long again, a pixel
// image goes at once.
TEST(Presenter, OnlyPixelImagesFollowASlowAnswerAtOnce) {
  struct Case {
    const char* name;
    GraphicsMode mode;
    std::uint64_t pause_ms;
  };
  const std::vector<Case> cases = {{"palette", GraphicsMode::Palette, 90},
                                   {"true colour", GraphicsMode::TrueColour, 90},
                                   {"sixel", GraphicsMode::Sixel, 0},
                                   {"kitty", GraphicsMode::Kitty, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.mode, ColourDepth::TrueColour, kRoomForTwo);
    f.enter_graphics();
    capture(*f.pc, f.view);
    ASSERT_TRUE(f.presenter.present(f.view, 0).bytes.ends_with(kDeviceAttributesRequest));
    f.presenter.answered(90);
    f.step_palette(7);
    capture(*f.pc, f.view);
    const std::uint64_t due = 90 + c.pause_ms;
    if (c.pause_ms > 0) {
      const Presenter::Frame paused = f.presenter.present(f.view, due - 1);
      EXPECT_EQ(paused.bytes, "");
      EXPECT_EQ(paused.retry_at_ms, due);
    }
    EXPECT_FALSE(f.presenter.present(f.view, due).bytes.empty());
  }
}

}  // namespace

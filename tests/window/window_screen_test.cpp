// The window's picture of the machine, drawn on SDL's software renderer and read back.

#include "platform/window/window_screen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/vga_text_pixels.h"

namespace {

constexpr int kStride = kTextPixelWidth * 3;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

class WindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, kTextPixelWidth, kTextPixelHeight, 32,
                                                  SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(surface_) << SDL_GetError();
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    ASSERT_TRUE(renderer_) << SDL_GetError();
    screen_ = std::make_unique<WindowScreen>(renderer_.get());
  }

  // Every character in a spread of attributes, so a wrong glyph or colour shows.
  void fill_text() {
    for (int i = 0; i < kTextRows * kTextCols; ++i) {
      pc->text.cells[static_cast<std::size_t>(i)] =
          Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 37 + i / 256)};
    }
  }

  static std::vector<std::uint8_t> reference_text(const TextScreen& text) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kStride * kTextPixelHeight));
    render_text_screen(text, rgb.data(), kStride);
    return rgb;
  }

  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<WindowScreen> screen_;
};

TEST_F(WindowScreenTest, TextModeIsTheSharedRenderersPicture) {
  fill_text();
  screen_->update(*pc, false);
  const Picture p = screen_->read_back();
  ASSERT_EQ(p.width, kTextPixelWidth);
  ASSERT_EQ(p.height, kTextPixelHeight);
  EXPECT_TRUE(p.rgb == reference_text(pc->text));
}

TEST_F(WindowScreenTest, CursorUnderlinesItsCellInTheForegroundColour) {
  struct Case {
    const char* name;
    std::uint8_t row, col;
    bool drawn;
  };
  const Case cases[] = {
      {"inside", 3, 10, true},
      {"bottom right", 24, 79, true},
      {"top left", 0, 0, true},
      {"past the last column", 5, 80, false},
      {"below the last row", 25, 0, false},
  };
  fill_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.drawn) pc->text.at(c.row, c.col) = Cell{'A', 0x1E};  // yellow on blue
    pc->text.cursor_row = c.row;
    pc->text.cursor_col = c.col;
    screen_->update(*pc, true);
    const Picture p = screen_->read_back();
    const std::vector<std::uint8_t> ref = reference_text(pc->text);
    const Rgb8 yellow = kVgaTextColours[0x0E];
    for (int y = 0; y < kTextPixelHeight; ++y) {
      for (int x = 0; x < kTextPixelWidth; ++x) {
        const auto at = static_cast<std::size_t>(y * kStride + x * 3);
        const int line = y - c.row * kGlyphHeight;
        const bool under = c.drawn && x / kCellWidth == c.col && line >= kCursorFirstLine &&
                           line <= kCursorLastLine;
        const Rgb8 want = under ? yellow : Rgb8{ref[at], ref[at + 1], ref[at + 2]};
        ASSERT_EQ((Rgb8{p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]}), want) << x << "," << y;
      }
    }
  }
}

// Only changed rows reach the texture: a sequence of small changes must end as one
// whole drawing of the last state would.
TEST_F(WindowScreenTest, SmallChangesEndAsAWholeDrawing) {
  struct Step {
    const char* name;
    int row, col;  // a cell to change, row -1 for none
    std::uint8_t cursor_row, cursor_col;
    bool cursor_on;
  };
  const Step steps[] = {
      {"cursor off", -1, 0, 3, 10, false},
      {"cursor blinks on", -1, 0, 3, 10, true},
      {"cursor blinks off", -1, 0, 3, 10, false},
      {"cursor on elsewhere", -1, 0, 20, 5, true},
      {"cursor moves, a cell changes", 7, 7, 21, 6, true},
      {"cursor off, a cell on its row changes", 21, 0, 21, 6, false},
      {"cursor off the screen", 24, 79, 25, 0, true},
  };
  fill_text();
  for (const Step& step : steps) {
    // Yellow on blue where the cursor goes, so its underline shows.
    if (step.cursor_row < kTextRows) pc->text.at(step.cursor_row, step.cursor_col).attr = 0x1E;
  }
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.row >= 0) pc->text.at(step.row, step.col) = Cell{'Z', 0x4F};
    pc->text.cursor_row = step.cursor_row;
    pc->text.cursor_col = step.cursor_col;
    screen_->update(*pc, step.cursor_on);
    const Picture p = screen_->read_back();
    WindowScreen fresh(renderer_.get());
    fresh.update(*pc, step.cursor_on);
    EXPECT_TRUE(p.rgb == fresh.read_back().rgb);
    if (!step.cursor_on) {
      EXPECT_TRUE(p.rgb == reference_text(pc->text));
    }
  }
}

TEST_F(WindowScreenTest, Mode13hShowsTheFrameBufferThroughTheDac) {
  bios_set_mode(*pc, kModeVga256);
  for (std::size_t i = 0; i < kWindowSize; ++i) {
    pc->window[i] = static_cast<std::uint8_t>(i % 251 + i / 320);
  }
  // Stored bytes above 63: only the low six bits show.
  for (std::size_t i = 0; i < 256; ++i) {
    pc->dac.stored[i] = DacEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                 static_cast<std::uint8_t>(i * 3 + 1)};
  }
  screen_->update(*pc, true);
  const Picture p = screen_->read_back();
  ASSERT_EQ(p.width, kScreenWidth);
  ASSERT_EQ(p.height, kScreenHeight);
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    const DacEntry e = pc->dac.shown(pc->window[i]);
    const Rgb8 want{dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b)};
    ASSERT_EQ((Rgb8{p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2]}), want) << "pixel " << i;
  }
}

TEST_F(WindowScreenTest, EachModeShowsItsOwnPicture) {
  fill_text();
  bios_set_mode(*pc, kModeVga256);
  pc->window.fill(4);  // red in the default DAC
  screen_->update(*pc, false);
  pc->mode = kModeText;  // the text cells kept their content, unseen
  screen_->update(*pc, false);
  const Picture p = screen_->read_back();
  ASSERT_EQ(p.width, kTextPixelWidth);
  EXPECT_TRUE(p.rgb == reference_text(pc->text));
}

TEST(AspectRect, LargestCentredFourByThree) {
  struct Case {
    const char* name;
    int w, h;
    SDL_Rect want;
  };
  const Case cases[] = {
      {"exact", 960, 720, {0, 0, 960, 720}},
      {"wide: bars left and right", 1920, 1080, {240, 0, 1440, 1080}},
      {"tall: bars above and below", 800, 1000, {0, 200, 800, 600}},
      {"odd sizes", 641, 479, {1, 0, 638, 479}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SDL_Rect r = aspect_rect(c.w, c.h);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
  }
}

}  // namespace

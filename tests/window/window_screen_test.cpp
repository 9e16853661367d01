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
    pc->video_memory[i] = static_cast<std::uint8_t>(i % 251 + i / 320);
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
    const DacEntry e = pc->dac.shown(pc->video_memory[i]);
    const Rgb8 want{dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b)};
    ASSERT_EQ((Rgb8{p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2]}), want) << "pixel " << i;
  }
}

TEST_F(WindowScreenTest, EachModeShowsItsOwnPicture) {
  fill_text();
  bios_set_mode(*pc, kModeVga256);
  pc->video_memory.fill(4);  // red in the default DAC
  screen_->update(*pc, false);
  pc->mode = kModeText;  // the text cells kept their content, unseen
  screen_->update(*pc, false);
  const Picture p = screen_->read_back();
  ASSERT_EQ(p.width, kTextPixelWidth);
  EXPECT_TRUE(p.rgb == reference_text(pc->text));
}

// A window shrunk to nothing has no 4:3 area: there is nothing to average into.
TEST_F(WindowScreenTest, NoRoomDrawsNoPicture) {
  fill_text();
  screen_->update(*pc, false);
  for (const SDL_Point size : {SDL_Point{0, 0}, SDL_Point{1, 1}, SDL_Point{300, 0}}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    EXPECT_NO_THROW(screen_->draw(size.x, size.y));
  }
}

// A renderer drawing into memory the size of a window, with the window's picture on it.
class Output {
 public:
  Output(int width, int height) : width_(width), height_(height) {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (surface_) renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (renderer_) screen_ = std::make_unique<WindowScreen>(renderer_.get());
  }
  bool ready() const { return screen_ != nullptr; }

  // What the window shows of the machine, as RGB rows.
  Picture drawn(const Pc& pc) {
    screen_->update(pc, false);
    screen_->draw(width_, height_);
    Picture p{width_, height_,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width_ * height_ * 3))};
    SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB24, p.rgb.data(), width_ * 3);
    return p;
  }

 private:
  int width_, height_;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<WindowScreen> screen_;
};

Rgb8 pixel_at(const Picture& p, int x, int y) {
  const auto at = static_cast<std::size_t>((y * p.width + x) * 3);
  return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

// How far `c` lies from the background toward the foreground: 0 background, 1 foreground.
double toward(const Rgb8& c, const Rgb8& bg, const Rgb8& fg) {
  const int d[3] = {fg.r - bg.r, fg.g - bg.g, fg.b - bg.b};
  const int v[3] = {c.r - bg.r, c.g - bg.g, c.b - bg.b};
  return static_cast<double>(d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) /
         (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The scan lines of the 720x400 picture `full` that hold foreground pixels but leave no
// trace in `shown`: at the window pixels over their foreground pixels nothing leans toward
// the foreground by at least a sixteenth.
std::vector<int> vanished_lines(const Picture& full, const Picture& shown, const SDL_Rect& area,
                                const Rgb8& bg, const Rgb8& fg) {
  std::vector<int> vanished;
  for (int y = 0; y < full.height; ++y) {
    const int wy = area.y + (2 * y + 1) * area.h / (2 * full.height);
    bool lit = false;
    double strongest = 0;
    for (int x = 0; x < full.width; ++x) {
      if (pixel_at(full, x, y) != fg) continue;
      lit = true;
      const int wx = area.x + (2 * x + 1) * area.w / (2 * full.width);
      strongest = std::max(strongest, toward(pixel_at(shown, wx, wy), bg, fg));
    }
    if (lit && strongest < 1.0 / 16) vanished.push_back(y);
  }
  return vanished;
}

// Smaller than the picture, the window averages instead of picking pixels: picking drops
// whole scan lines, and with them the one line of a '-'.
TEST(WindowDraw, EveryGlyphLineShowsInAWindowSmallerThanThePicture) {
  auto pc = std::make_unique<Pc>();
  constexpr std::uint8_t kAttr = 0x1E;  // yellow on blue
  pc->text.cells.fill(Cell{' ', kAttr});
  // A menu line, then box rules and half blocks: lines one or two pixels thin.
  static constexpr char kLine[] = "1 - Fractal Number (1-9)  _=\xC4\xCD\xC9\xBB\xDC\xDF";
  for (int row = 0; row < kTextRows; ++row) {
    bios_write_string(*pc, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row), kAttr,
                      reinterpret_cast<const std::uint8_t*>(kLine), sizeof kLine - 1);
  }
  Picture full{kTextPixelWidth, kTextPixelHeight,
               std::vector<std::uint8_t>(static_cast<std::size_t>(kStride * kTextPixelHeight))};
  render_text_screen(pc->text, full.rgb.data(), kStride);
  const Rgb8 bg = kVgaTextColours[kAttr >> 4], fg = kVgaTextColours[kAttr & 0x0F];

  struct Case {
    int w, h;
  };
  // The smallest is the window's minimum size; the last two fit the picture in one axis only.
  const Case cases[] = {{500, 400}, {450, 338}, {400, 300}, {360, 270},
                        {320, 240}, {719, 539}, {1000, 450}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Output output(c.w, c.h);
    ASSERT_TRUE(output.ready()) << SDL_GetError();
    const Picture shown = output.drawn(*pc);
    const std::vector<int> vanished = vanished_lines(full, shown, aspect_rect(c.w, c.h), bg, fg);
    EXPECT_TRUE(vanished.empty()) << vanished.size() << " lines vanished, the first "
                                  << vanished.front();
  }
}

// Where the picture fits, each of its pixels is a block of window pixels; at whole-number
// ratios (mode 13h five by six in 1600x1200) every block is the pixel's exact colour.
TEST(WindowDraw, WholeNumberRatioRepeatsEachPixelExactly) {
  auto pc = std::make_unique<Pc>();
  bios_set_mode(*pc, kModeVga256);
  for (std::size_t i = 0; i < kWindowSize; ++i) {
    pc->video_memory[i] = static_cast<std::uint8_t>(i % 251 + i / 320);
  }
  Output output(1600, 1200);
  ASSERT_TRUE(output.ready()) << SDL_GetError();
  const Picture shown = output.drawn(*pc);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const DacEntry e =
          pc->dac.shown(pc->video_memory[static_cast<std::size_t>(y / 6 * 320 + x / 5)]);
      const Rgb8 want{dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b)};
      ASSERT_EQ(pixel_at(shown, x, y), want) << x << "," << y;
    }
  }
}

// A picture one pixel wide, in greys of the given levels from the top.
Picture grey_column(const std::vector<std::uint8_t>& levels) {
  Picture p{1, static_cast<int>(levels.size()), {}};
  for (std::uint8_t level : levels) p.rgb.insert(p.rgb.end(), {level, level, level});
  return p;
}

TEST(AverageScale, EachPixelIsTheMeanOfTheAreaItCovers) {
  struct Case {
    const char* name;
    Picture from;
    int w, h;
    std::vector<std::uint8_t> want;  // RGB rows
  };
  const Case cases[] = {
      {"same size", {2, 1, {1, 2, 3, 4, 5, 6}}, 2, 1, {1, 2, 3, 4, 5, 6}},
      {"pairs into halves",
       {4, 1, {10, 20, 30, 50, 60, 70, 100, 0, 200, 200, 100, 0}},
       2,
       1,
       {30, 40, 50, 150, 50, 100}},
      {"three into two: two thirds and one third",
       {3, 1, {0, 0, 0, 90, 9, 30, 180, 18, 60}},
       2,
       1,
       {30, 3, 10, 150, 15, 50}},
      {"a square into one", {2, 2, {0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 100}}, 1, 1, {25, 25, 25}},
      {"halves round up", {2, 1, {0, 0, 0, 1, 3, 5}}, 1, 1, {1, 2, 3}},
      // A glyph's single line still shows: 7/16 and 8/16 of it in the two rows it straddles.
      {"a one-row line, sixteen rows into fifteen",
       grey_column({0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 15,
       grey_column({0, 0, 0, 0, 0, 0, 112, 128, 0, 0, 0, 0, 0, 0, 0}).rgb},
      {"one into a square", {1, 1, {7, 8, 9}}, 2, 2, {7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t pitch = static_cast<std::size_t>(c.w) * 4 + 4;  // rows with a gap
    std::vector<std::uint8_t> rgba(pitch * static_cast<std::size_t>(c.h), 0xAA);
    average_scale(c.from, c.w, c.h, rgba.data(), pitch);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const std::uint8_t* px = rgba.data() + static_cast<std::size_t>(y) * pitch + x * 4;
        rgb.insert(rgb.end(), px, px + 3);
        EXPECT_EQ(px[3], SDL_ALPHA_OPAQUE);
      }
      EXPECT_EQ(rgba[static_cast<std::size_t>(y) * pitch + c.w * 4], 0xAA) << "past row " << y;
    }
    EXPECT_EQ(rgb, c.want);
  }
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

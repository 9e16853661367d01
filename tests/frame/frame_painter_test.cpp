// The frame painter in memory laid out as windows lay out theirs: mode 13h by nearest pixel
// through the DAC, text as the shared renderer draws it (averaged into a small window),
// black around the 4:3 area, and nothing painted where nothing changed.

#include "platform/frame/frame_painter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/frame/average_scale.h"
#include "platform/pc.h"
#include "platform/vga_text_pixels.h"

namespace {

// Memory for a window of the given size and layout, rows padded as X pads them.
struct Window {
  // Rows are rounded up to 4 bytes: 5 pixels of 3 bytes take 15, so the pitch is 16. The 0xAB fill
  // is neither black nor a likely picture colour, so pixels the painter leaves out show up as
  // mismatches.
  Window(int width, int height, PixelLayout layout)
      : pitch((static_cast<std::size_t>(width * layout.bytes) + 3) / 4 * 4),
        memory(pitch * static_cast<std::size_t>(height), 0xAB),
        rows{memory.data(), width, height, pitch, layout} {}
  // Copies only the pixel's own bytes, leaving the rest of the word zero. On a little-endian host
  // they land in the low bits, where the layout's masks expect them.
  std::uint32_t at(int x, int y) const {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel,
                memory.data() + static_cast<std::size_t>(y) * pitch +
                    static_cast<std::size_t>(x * rows.layout.bytes),
                static_cast<std::size_t>(rows.layout.bytes));
    return pixel;
  }
  // Members are initialised in this order: the memory's size needs the pitch, and `rows` needs the
  // memory's address. A copied Window would have rows that still point into the first one's
  // memory.
  std::size_t pitch;
  std::vector<std::uint8_t> memory;
  PixelRows rows;
};

// Bytes per pixel, then the masks of red, green and blue.
const PixelLayout kXrgb{4, 0xff0000, 0x00ff00, 0x0000ff};
const PixelLayout kRgb565{2, 0xf800, 0x07e0, 0x001f};
const PixelLayout kBgr24{3, 0x0000ff, 0x00ff00, 0xff0000};

struct LayoutCase {
  const char* name;
  PixelLayout layout;
};
const LayoutCase kLayouts[] = {
    {"32-bit xRGB", kXrgb}, {"16-bit 565", kRgb565}, {"24-bit BGR", kBgr24}};

struct Size {
  int width, height;
};
// Wider than 4:3, taller, and smaller than the pictures.
const Size kSizes[] = {{700, 400}, {300, 500}, {1024, 768}, {200, 120}};

// `variant` changes the pixels and the colours together, so a painter that refreshed only one of
// them would not match.
void paint_picture(Pc& pc, int variant) {
  bios_set_mode(pc, kModeVga256);
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    // The sum wraps at 256: x 300 in row 10 with variant 0 gives 330, stored as 74. The step of 3
    // from row to row makes a picture read from the wrong row differ.
    pc.video_memory[i] =
        static_cast<std::uint8_t>(i % kScreenWidth + i / kScreenWidth * 3 + variant);
  }
  for (int i = 0; i < 256; ++i) {
    // DAC components have 6 bits, so each formula stays within 0 to 63; 255 / 4 is 63.
    pc.dac.stored[static_cast<std::size_t>(i)] =
        DacEntry{static_cast<std::uint8_t>((i + variant) % 64), static_cast<std::uint8_t>(i / 4),
                 static_cast<std::uint8_t>((255 - i) % 64)};
  }
}

// Maps the centre of a window pixel to a picture pixel, doubled so that the half stays an integer.
// With 320 pixels over an area of 640, offsets 0 and 1 give 0 (320 / 1280 and 960 / 1280) and
// offset 2 gives 1 (1600 / 1280).
long source(int at, int offset, int picture, int area) {
  return (2L * (at - offset) + 1) * picture / (2L * area);
}

// Every pixel of the window against `want` inside the 4:3 area, black outside it.
template <class Want>
std::size_t mismatches(const Window& w, Want want) {
  const FrameArea a = aspect_area(w.rows.width, w.rows.height);
  const std::uint32_t black = pixel_of(w.rows.layout, 0, 0, 0);
  std::size_t n = 0;
  for (int y = 0; y < w.rows.height; ++y) {
    for (int x = 0; x < w.rows.width; ++x) {
      const bool inside = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
      // Counts wrong pixels instead of expecting each one, so a broken frame gives one number and
      // not thousands of failures.
      n += w.at(x, y) != (inside ? want(a, x, y) : black);
    }
  }
  return n;
}

// Works out each pixel anew from the machine's present memory and DAC, so it has to run before the
// next paint_picture changes them.
std::size_t picture_mismatches(const Window& w, const Pc& pc) {
  return mismatches(w, [&](const FrameArea& a, int x, int y) {
    const long sx = source(x, a.x, kScreenWidth, a.w), sy = source(y, a.y, kScreenHeight, a.h);
    const DacEntry e =
        pc.dac.shown(pc.video_memory[static_cast<std::size_t>(sy * kScreenWidth + sx)]);
    return pixel_of(w.rows.layout, dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b));
  });
}

TEST(FramePainter, PicturesAreNearestPixelsThroughTheDacInEveryLayout) {
  for (const LayoutCase& layout : kLayouts) {
    for (const Size size : kSizes) {
      SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      Window w(size.width, size.height, layout.layout);
      auto pc = std::make_unique<Pc>();
      FramePainter painter;
      paint_picture(*pc, 0);
      // The last argument asks for the whole window, borders included, and the returned area says
      // so. Later frames pass false and get back the 4:3 area; the borders must then still be
      // black from this first frame.
      const FrameArea whole = painter.paint(*pc, false, true, w.rows, true);
      EXPECT_EQ(whole.w, size.width);
      EXPECT_EQ(whole.h, size.height);
      EXPECT_EQ(picture_mismatches(w, *pc), 0u) << "first frame";
      for (const int variant : {0, 7}) {  // the colours roll; then another picture
        paint_picture(*pc, variant + 1);
        const FrameArea sent = painter.paint(*pc, false, true, w.rows, false);
        const FrameArea area = aspect_area(size.width, size.height);
        EXPECT_EQ(sent.x, area.x);
        EXPECT_EQ(sent.w, area.w);
        EXPECT_EQ(picture_mismatches(w, *pc), 0u) << "variant " << variant + 1;
      }
    }
  }
}

TEST(FramePainter, NothingChangedPaintsNothing) {
  Window w(400, 300, kXrgb);
  auto pc = std::make_unique<Pc>();
  FramePainter painter;
  paint_picture(*pc, 0);
  painter.paint(*pc, false, true, w.rows, true);
  const std::vector<std::uint8_t> before = w.memory;
  paint_picture(*pc, 3);  // not told it changed: the window keeps what it shows
  const FrameArea sent = painter.paint(*pc, false, false, w.rows, false);
  // An empty area tells the caller that there is nothing to send to the window.
  EXPECT_EQ(sent.w, 0);
  EXPECT_EQ(w.memory, before);
}

// Text through the shared renderer with the cursor, then into the area: by nearest pixel,
// or averaged where the area is smaller than the text's 720x400.
TEST(FramePainter, TextIsTheSharedRenderersPicture) {
  for (const Size size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Window w(size.width, size.height, kXrgb);
    auto pc = std::make_unique<Pc>();
    for (int i = 0; i < kTextRows * kTextCols; ++i) {
      // The first byte wraps after 255, so it runs through every value; the second runs from 1 to
      // 127, never 0 and never with its top bit set.
      pc->text.cells[static_cast<std::size_t>(i)] =
          Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i % 127 + 1)};
    }
    pc->text.cursor_row = 3;
    pc->text.cursor_col = 9;
    FramePainter painter;
    painter.paint(*pc, true, true, w.rows, true);

    constexpr std::size_t kStride = kTextPixelWidth * 3;
    Picture text{kTextPixelWidth, kTextPixelHeight,
                 std::vector<std::uint8_t>(kStride * kTextPixelHeight)};
    render_text_screen(pc->text, text.rgb.data(), kStride);
    draw_text_cursor(pc->text, 0, text.rgb.data(), kStride, 3);
    const FrameArea a = aspect_area(size.width, size.height);
    // One short side is enough. The 4:3 area of 700x400 is about 533x400, high enough but too
    // narrow, so it is averaged; of the four sizes only 1024x768 takes the nearest pixel.
    const bool small = a.w < kTextPixelWidth || a.h < kTextPixelHeight;
    std::vector<std::uint8_t> averaged(static_cast<std::size_t>(a.w * a.h) * 4);
    if (small) average_scale(text, a.w, a.h, averaged.data(), static_cast<std::size_t>(a.w) * 4);
    EXPECT_EQ(mismatches(w,
                         [&](const FrameArea& area, int x, int y) {
                           // The averaged picture has 4 bytes a pixel and no padding, the text
                           // picture 3; in both the first three are red, green and blue.
                           const std::uint8_t* px =
                               small ? &averaged[static_cast<std::size_t>(
                                           ((y - area.y) * area.w + (x - area.x)) * 4)]
                                     : &text.rgb[static_cast<std::size_t>(
                                           source(y, area.y, kTextPixelHeight, area.h) * kStride +
                                           source(x, area.x, kTextPixelWidth, area.w) * 3)];
                           return pixel_of(kXrgb, px[0], px[1], px[2]);
                         }),
              0u);
  }
}

TEST(FramePainter, PixelsTakeTheTopBitsOfEachColour) {
  EXPECT_EQ(pixel_of(kXrgb, 0x12, 0x34, 0x56), 0x123456u);
  // 0xff keeps its top five bits, 0x1f; 0x80 its top six, 0x20; 0x0f its top five, 0x01. Nothing
  // is rounded up.
  EXPECT_EQ(pixel_of(kRgb565, 0xff, 0x80, 0x0f), (0x1fu << 11) | (0x20u << 5) | 0x01u);
  EXPECT_EQ(pixel_of(kBgr24, 0x12, 0x34, 0x56), 0x563412u);
  // Fields wider than 8 bits take the value at their top and zeros below: 0xff becomes 0x3fc, not
  // 0x3ff, and 0x80 becomes 0x200.
  EXPECT_EQ(pixel_of(PixelLayout{4, 0x3ff00000, 0x000ffc00, 0x000003ff}, 0xff, 0, 0x80),
            (0x3fcu << 20) | 0x200u);  // 10 bits a colour
}

}  // namespace

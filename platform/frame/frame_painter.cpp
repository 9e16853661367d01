/*
 * Paints the machine's screen into pixel memory that the caller owns. When that memory is fresh, a
 * paint first settles the target area and blackens everything. It then takes one of two paths:
 * mode 13h goes through scaled palette indices and a table of 256 ready pixels, while any other
 * mode is rendered as RGB text and resampled. The area and the scaled indices are kept between
 * calls, so the first paint must be a fresh one: until then the area is empty and nothing is
 * drawn.
 */
#include "platform/frame/frame_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/frame/average_scale.h"
#include "platform/pc.h"
#include "platform/vga_text_pixels.h"

namespace {

constexpr int kAspectX = 4, kAspectY = 3;
constexpr std::size_t kTextStride = kTextPixelWidth * 3;

// For each of `output` pixels along an axis, the picture pixel nearest its centre.
std::vector<int> nearest(int picture, int output) {
  std::vector<int> from(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    // The centre of output pixel i is (i + 1/2) * picture / output, doubled above and below to
    // stay in whole numbers. From 320 to 640, i = 1 gives 960 / 1280 = 0 and i = 2 gives 1600 /
    // 1280 = 1. The last i still falls below `picture`, so every result is a valid index.
    from[static_cast<std::size_t>(i)] = static_cast<int>((2L * i + 1) * picture / (2L * output));
  }
  return from;
}

// An 8-bit channel in the bits of `mask`: its top bits where the mask is narrower.
std::uint32_t channel(std::uint32_t mask, std::uint8_t value) {
  // An absent channel adds nothing. Without this return the shift below would be 32, which is
  // undefined for a 32-bit value.
  if (mask == 0) return 0;
  const int width = std::popcount(mask);
  const int shift = std::countr_zero(mask);
  // The mask's bits must be contiguous, since their count is taken as the width. Mask 0xf800 has
  // width 5 and shift 11: 255 >> 3 is 31, which lands as 0xf800. A 10-bit mask turns 255 into
  // 1020.
  const std::uint32_t bits =
      width >= 8 ? std::uint32_t{value} << (width - 8) : value >> (8 - width);
  return (bits << shift) & mask;
}

// The DAC's colours as pixels of `layout`.
std::array<std::uint32_t, 256> pixels_of(const Dac& dac, const PixelLayout& layout) {
  // Converting the 256 colours once per paint leaves a single table read for each pixel.
  std::array<std::uint32_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac.shown(i);
    table[static_cast<std::size_t>(i)] =
        pixel_of(layout, dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b));
  }
  return table;
}

// No bounds are checked: x and y must lie inside the rows.
std::uint8_t* at(const PixelRows& rows, int x, int y) {
  return rows.pixels + static_cast<std::size_t>(y) * rows.pitch +
         static_cast<std::size_t>(x) * static_cast<std::size_t>(rows.layout.bytes);
}

// Rows of `area`, each pixel the table's entry for its index; a row scaled from the same
// picture row as the one above is a copy of it.
template <class Pixel>
void look_up(const std::array<std::uint32_t, 256>& table, const ScaledIndices& scaled,
             const FrameArea& area, const PixelRows& rows) {
  std::uint8_t* row = at(rows, area.x, area.y);
  const std::uint8_t* indices = scaled.indices.data();
  for (int y = 0; y < area.h; ++y, row += rows.pitch) {
    // The first row is never marked as a repeat, so the row above is always one already painted
    // here. A repeated row has no indices of its own, which is why `indices` does not advance for
    // it.
    if (scaled.repeats[static_cast<std::size_t>(y)]) {
      std::memcpy(row, row - rows.pitch, static_cast<std::size_t>(area.w) * sizeof(Pixel));
      continue;
    }
    auto* px =
        reinterpret_cast<Pixel*>(row);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    for (int x = 0; x < area.w; ++x) px[x] = static_cast<Pixel>(table[indices[x]]);
    indices += area.w;
  }
}

// Any other depth: each pixel's bytes as the layout holds them, little end first.
void look_up_bytes(const std::array<std::uint32_t, 256>& table, const ScaledIndices& scaled,
                   const FrameArea& area, const PixelRows& rows) {
  const auto bytes = static_cast<std::size_t>(rows.layout.bytes);
  std::uint8_t* row = at(rows, area.x, area.y);
  const std::uint8_t* indices = scaled.indices.data();
  for (int y = 0; y < area.h; ++y, row += rows.pitch) {
    if (scaled.repeats[static_cast<std::size_t>(y)]) {
      std::memcpy(row, row - rows.pitch, static_cast<std::size_t>(area.w) * bytes);
      continue;
    }
    for (int x = 0; x < area.w; ++x) {
      // Copies the first bytes of the table entry, which are the low ones on a little-endian host:
      // with three bytes, 0x112233 is stored as 33 22 11. An entry holds four bytes, so `bytes`
      // may not exceed that.
      std::memcpy(row + static_cast<std::size_t>(x) * bytes, &table[indices[x]], bytes);
    }
    indices += area.w;
  }
}

// One pixel of `layout` at `px`, little end first.
void store(const PixelLayout& layout, std::uint8_t* px, std::uint32_t pixel) {
  std::memcpy(px, &pixel, static_cast<std::size_t>(layout.bytes));
}

// Covers `width` pixels of each row; bytes between the row's end and the pitch are left as they
// were.
void fill_black(const PixelRows& rows) {
  const std::uint32_t black = pixel_of(rows.layout, 0, 0, 0);
  for (int y = 0; y < rows.height; ++y) {
    for (int x = 0; x < rows.width; ++x) store(rows.layout, at(rows, x, y), black);
  }
}

// The RGB picture (three bytes a pixel, `stride` apart) by nearest pixel into `area`.
void nearest_rgb(const std::uint8_t* rgb, int width, int height, std::size_t stride,
                 const FrameArea& area, const PixelRows& rows) {
  const std::vector<int> across = nearest(width, area.w);
  const std::vector<int> down = nearest(height, area.h);
  for (int y = 0; y < area.h; ++y) {
    const std::uint8_t* src =
        rgb + static_cast<std::size_t>(down[static_cast<std::size_t>(y)]) * stride;
    std::uint8_t* px = at(rows, area.x, area.y + y);
    for (const int x : across) {
      const std::uint8_t* s = src + static_cast<std::size_t>(x) * 3;
      store(rows.layout, px, pixel_of(rows.layout, s[0], s[1], s[2]));
      px += rows.layout.bytes;
    }
  }
}

}  // namespace

// Tries the full width first and lets the height rule only if that is too tall. For 1920x1080 the
// height would be 1440, so the area becomes 1440x1080 at x = 240; 1000x1000 gives 1000x750 at y =
// 125. Sizes round down, so a window one pixel wide gets height 0, which `paint` treats as no
// room.
FrameArea aspect_area(int width, int height) {
  int w = width;
  int h = width * kAspectY / kAspectX;
  if (h > height) {
    h = height;
    w = height * kAspectX / kAspectY;
  }
  return FrameArea{(width - w) / 2, (height - h) / 2, w, h};
}

std::uint32_t pixel_of(const PixelLayout& layout, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return channel(layout.red_mask, r) | channel(layout.green_mask, g) | channel(layout.blue_mask, b);
}

FrameArea FramePainter::paint(const Pc& pc, bool cursor_on, bool changed, const PixelRows& rows,
                              bool fresh) {
  if (fresh) {
    area_ = fit_ == FrameFit::Aspect ? aspect_area(rows.width, rows.height)
                                     : FrameArea{0, 0, rows.width, rows.height};
    // The cached indices are checked against the picture but not against the area, so a new area
    // has to drop them here.
    scaled_.indices.clear();
    fill_black(rows);
  }
  const bool room = area_.w > 0 && area_.h > 0;
  if ((changed || fresh) && room) {
    if (pc.mode == kModeVga256) {
      paint_graphics(pc, rows);
    } else {
      paint_text(pc.text, cursor_on, rows);
    }
  }
  // The black border was repainted as well, so the whole memory has to be sent, even when there
  // was no room for the picture.
  if (fresh) return FrameArea{0, 0, rows.width, rows.height};
  return changed && room ? area_ : FrameArea{};
}

void FramePainter::scale_indices(const VideoMemory& picture) {
  // The palette is left out of this test because indices do not depend on it, so a palette roll
  // reuses them. The emptiness check must stay: before the first picture `picture_` is empty too,
  // and an empty range compares equal to anything.
  if (!scaled_.indices.empty() && std::equal(picture_.begin(), picture_.end(), picture.begin())) {
    return;
  }
  picture_.assign(picture.begin(), picture.begin() + kScreenBytes);
  const std::vector<int> across = nearest(kScreenWidth, area_.w);
  const std::vector<int> down = nearest(kScreenHeight, area_.h);
  scaled_.indices.clear();
  scaled_.repeats.assign(down.size(), false);
  for (std::size_t y = 0; y < down.size(); ++y) {
    // At twice the picture's height `down` runs 0, 0, 1, 1, so `repeats` is false, true, false,
    // true and only two rows of indices are stored.
    if (y > 0 && down[y] == down[y - 1]) {
      scaled_.repeats[y] = true;
      continue;
    }
    const std::uint8_t* row = picture_.data() + static_cast<std::size_t>(down[y]) * kScreenWidth;
    for (const int x : across) scaled_.indices.push_back(row[x]);
  }
}

void FramePainter::paint_graphics(const Pc& pc, const PixelRows& rows) {
  scale_indices(pc.video_memory);
  const std::array<std::uint32_t, 256> table = pixels_of(pc.dac, rows.layout);
  // Four and two bytes are written as whole numbers; other sizes, such as three, are copied byte
  // by byte.
  switch (rows.layout.bytes) {
    case 4:
      look_up<std::uint32_t>(table, scaled_, area_, rows);
      break;
    case 2:
      look_up<std::uint16_t>(table, scaled_, area_, rows);
      break;
    default:
      look_up_bytes(table, scaled_, area_, rows);
      break;
  }
}

void FramePainter::paint_text(const TextScreen& text, bool cursor_on, const PixelRows& rows) {
  scaled_.indices.clear();  // the next picture is scaled anew
  text_rgb_.resize(kTextStride * kTextPixelHeight);
  render_text_screen(text, text_rgb_.data(), kTextStride);
  // A cursor position outside the text grid draws no cursor.
  if (cursor_on && text.cursor_row < kTextRows && text.cursor_col < kTextCols) {
    draw_text_cursor(text, 0, text_rgb_.data(), kTextStride, 3);
  }
  // Both sides must be large enough: an area wider than the text but lower than it is averaged
  // too.
  if (area_.w >= kTextPixelWidth && area_.h >= kTextPixelHeight) {
    nearest_rgb(text_rgb_.data(), kTextPixelWidth, kTextPixelHeight, kTextStride, area_, rows);
    return;
  }
  // Averaged, so that a line one pixel thin still shows; RGBA read as RGB a pixel apart.
  const auto pitch = static_cast<std::size_t>(area_.w) * 4;
  text_rgba_.resize(pitch * static_cast<std::size_t>(area_.h));
  // The picture takes a copy of the RGB buffer, and its rows must have no padding, which holds
  // because kTextStride is exactly three bytes a pixel.
  average_scale(Picture{kTextPixelWidth, kTextPixelHeight, text_rgb_}, area_.w, area_.h,
                text_rgba_.data(), pitch);
  for (int y = 0; y < area_.h; ++y) {
    const std::uint8_t* src = text_rgba_.data() + static_cast<std::size_t>(y) * pitch;
    std::uint8_t* px = at(rows, area_.x, area_.y + y);
    for (int x = 0; x < area_.w; ++x, src += 4, px += rows.layout.bytes) {
      store(rows.layout, px, pixel_of(rows.layout, src[0], src[1], src[2]));
    }
  }
}

/*
 * Turns a text screen into pixels in two separate passes. The full render looks up the glyph and
 * both colours of each cell and writes all its pixels, so the buffer needs no clearing first. The
 * cursor goes over finished pixels afterwards, as a later full render paints over it.
 */
#include "platform/vga_text_pixels.h"

#include <cstring>

#include "platform/vga.h"

namespace {

constexpr std::uint8_t kLineDrawFirst = 0xC0;
constexpr std::uint8_t kLineDrawLast = 0xDF;

// One glyph row as nine pixel bits, the leftmost in bit 8.
unsigned cell_row_bits(std::uint8_t ch, std::uint8_t glyph_row) {
  unsigned bits = static_cast<unsigned>(glyph_row) << 1;
  // Glyph row 0x81 shifts to 0x102, with the ninth column blank; for character 0xC4 the copied bit
  // makes it 0x103.
  if (ch >= kLineDrawFirst && ch <= kLineDrawLast) bits |= glyph_row & 1u;
  return bits;
}

void put(std::uint8_t* px, const Rgb8& c) {
  px[0] = c.r;
  px[1] = c.g;
  px[2] = c.b;
}

void render_cell(const Cell& cell, std::uint8_t* origin, std::size_t stride) {
  const Rgb8& fg = kVgaTextColours[cell.attr & 0x0Fu];
  // The whole high nibble counts: attribute 0x9F is colour 15 on colour 9.
  const Rgb8& bg = kVgaTextColours[cell.attr >> 4];
  const Glyph8x16& glyph = kVgaFont8x16[cell.ch];
  for (int y = 0; y < kGlyphHeight; ++y) {
    const unsigned bits = cell_row_bits(cell.ch, glyph[static_cast<std::size_t>(y)]);
    std::uint8_t* px = origin + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < kCellWidth; ++x, px += 3) {
      put(px, (bits >> (kCellWidth - 1 - x)) & 1u ? fg : bg);
    }
  }
}

}  // namespace

void render_text_screen(const TextScreen& text, std::uint8_t* rgb, std::size_t stride) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextCols; ++col) {
      std::uint8_t* origin = rgb + static_cast<std::size_t>(row * kGlyphHeight) * stride +
                             static_cast<std::size_t>(col * kCellWidth * 3);
      render_cell(text.at(row, col), origin, stride);
    }
  }
}

void draw_text_cursor(const TextScreen& text, int top, std::uint8_t* pixels, std::size_t pitch,
                      int bytes_per_pixel) {
  const Rgb8& fg = kVgaTextColours[text.at(text.cursor_row, text.cursor_col).attr & 0x0Fu];
  const std::uint8_t pixel[4] = {fg.r, fg.g, fg.b, 0xff};
  const auto step = static_cast<std::size_t>(bytes_per_pixel);
  for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
    std::uint8_t* px =
        pixels + static_cast<std::size_t>((text.cursor_row - top) * kGlyphHeight + line) * pitch +
        static_cast<std::size_t>(text.cursor_col * kCellWidth) * step;
    for (int x = 0; x < kCellWidth; ++x, px += step) std::memcpy(px, pixel, step);
  }
}

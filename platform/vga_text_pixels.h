#pragma once
// Text mode 3 as a VGA shows it: 720x400 pixels of 9x16 cells in the 16 text colours.
// The ninth column is blank, except for C0h-DFh (the line-drawing range), which repeat
// their eighth so frames join. Attribute bit 7 is a bright background, not blink.

#include <cstddef>
#include <cstdint>

#include "platform/font.h"
#include "platform/video.h"

inline constexpr int kCellWidth = 9;
inline constexpr int kTextPixelWidth = kTextCols * kCellWidth;     // 720
inline constexpr int kTextPixelHeight = kTextRows * kGlyphHeight;  // 400

// Writes 720x400 RGB pixels, three bytes each, rows `stride` bytes apart. No cursor.
void render_text_screen(const TextScreen& text, std::uint8_t* rgb, std::size_t stride);

// The cursor's scan lines in the 16-line cell of mode 3, counted from 0: the VGA BIOS sets
// cursor start 0Dh and end 0Eh, the 14th and 15th lines, leaving the last one dark.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;

// The underline in the cell's foreground colour, into rows of RGB (3 bytes a pixel) or RGBA
// (4) that start at text row `top`.
void draw_text_cursor(const TextScreen& text, int top, std::uint8_t* pixels, std::size_t pitch,
                      int bytes_per_pixel);

#pragma once
// The picture file encoder: the smallest file of the row format for given pixels, placed at
// the top left of a freshly cleared screen.
//
// The files it chooses from: a 12-byte header, then one row record per screen row from
// PIC_YSTART to PIC_DEPTH - 1, each an XSTART (the margin keeps what the screen holds), a DUP
// (pixels copied from the row above, within the first PIC_WIDTH columns) and runs split at
// the largest count. A row's last run may carry on past the row's end into the next screen
// row, whose margin may keep what it wrote. Nothing is ever written past the screen's end.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/quivepic/image.h"

// The decoder's screen. Tests shrink it so that every file can be searched.
struct PicGeometry {
  int screen_width = 320;
  int screen_rows = 200;
  int max_count = 255;  // largest XSTART, DUP and run length; below screen_width
};
inline constexpr PicGeometry kVgaGeometry{};

inline constexpr std::size_t kPicHeaderBytes = 12;

// Throws std::invalid_argument for a picture larger than the screen or an ident of more
// than three characters.
std::vector<std::uint8_t> encode_picture(const Image& pixels, std::string_view ident,
                                         const PicGeometry& geometry = kVgaGeometry);

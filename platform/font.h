#pragma once
// The VGA's 8x16 text font of code page 437: 16 rows per glyph, top row first, the
// leftmost pixel in the high bit. Generated at build time from the console font.

#include <array>
#include <cstdint>

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

using Glyph8x16 = std::array<std::uint8_t, kGlyphHeight>;
extern const std::array<Glyph8x16, 256> kVgaFont8x16;

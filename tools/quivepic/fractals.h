#pragma once
// The project's nine pictures: fractals that fill the 320x182 picture area in colour
// indices 16-255, laid out in bands of consecutive indices along the fractal's level sets,
// so that the rolling palette makes them flow. Rendered with integers and plain double
// + - * /, so every build and machine makes the same pixels.

#include "tools/quivepic/image.h"

inline constexpr int kPictureCount = 9;
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 182;

// Picture `n`, 1 to 9. Throws std::out_of_range for any other number.
Image render_picture(int n);
const char* picture_title(int n);

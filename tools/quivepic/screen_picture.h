#pragma once
// How a PNG's pixels become the screen's: any picture by its luma, scaled to fit and
// centred; or an indexed one's indices as they are.

#include <string>

#include "tools/quivepic/image.h"
#include "tools/quivepic/png_io.h"

// The rows a picture may fill; those below are the colour bar's.
inline constexpr int kPictureRows = 182;
// The palette entries the saver rolls, darkest first; 0 to 15 stay as they are.
inline constexpr int kFirstRolledEntry = 16;
inline constexpr int kRolledEntries = 240;

// A mode 13h pixel is 5/6 as wide as it is tall: a picture is 6/5 as wide there.
inline constexpr int kPixelShapeNum = 6;
inline constexpr int kPixelShapeDen = 5;

struct FittedPicture {
  Image screen;   // 320 x kPictureRows
  int width = 0;  // the picture's size on the screen
  int height = 0;
  std::string summary;  // "scaled 1024x768 to 291x182, centred; 240 levels of luma"
};

// The picture resampled to mode 13h's pixel shape and, where it is larger, scaled down to
// fit, both by area averages; centred on index 0. A pixel's level is its luma, (299 R +
// 587 G + 114 B) / 1000 over black by its alpha, in 240 equal steps onto entries 16-255;
// a pixel of which nothing is opaque is 0. The rows are summed up as they come, so no more
// than one of them is held. Throws PngError as reading the rows does.
FittedPicture fit_by_luma(RgbaPngRows& picture);

// Why the indices cannot be the screen's (a colour bar row that is not 0, an index below
// 16 other than 0), with what would be taken; empty when they can.
std::string indices_refusal(const Image& indices);

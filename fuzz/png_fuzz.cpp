// quivepic's PNG reading on any bytes: libpng's refusals are PngErrors, never a crash, and
// whatever it reads comes to the screen by the rule's shape: inside 320x182, centred, every
// pixel 0 or a rolled entry; an indexed one's indices refused or taken as they are.

#include "fuzz/fuzz_check.h"
#include "platform/video.h"
#include "tools/quivepic/png_io.h"
#include "tools/quivepic/screen_picture.h"

namespace {

void check_fitted(RgbaPngRows& picture) {
  const FittedPicture fitted = fit_by_luma(picture);
  fuzz_expect(fitted.screen.width == kScreenWidth && fitted.screen.height == kPictureRows,
              "the screen is not 320x182");
  fuzz_expect(fitted.width >= 1 && fitted.width <= kScreenWidth && fitted.height >= 1 &&
                  fitted.height <= kPictureRows,
              "the picture does not fit");
  fuzz_expect(
      fitted.width <=
              (picture.width() * kPixelShapeNum + kPixelShapeDen - 1) / kPixelShapeDen + 1 &&
          fitted.height <= picture.height(),
      "the picture was scaled up");
  const int left = (kScreenWidth - fitted.width) / 2;
  const int top = (kPictureRows - fitted.height) / 2;
  for (int y = 0; y < kPictureRows; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t v = fitted.screen.at(x, y);
      const bool inside =
          x >= left && x < left + fitted.width && y >= top && y < top + fitted.height;
      fuzz_expect(inside || v == 0, "a border pixel is not 0");
      fuzz_expect(v == 0 || v >= kFirstRolledEntry, "a pixel is below the rolled entries");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  try {
    RgbaPngRows rows(file);
    check_fitted(rows);
  } catch (const PngError&) {
  }
  try {
    const Image indices = decode_indexed_png(file, kScreenWidth, kScreenHeight);
    fuzz_expect(indices.width <= kScreenWidth && indices.height <= kScreenHeight,
                "indices larger than the screen");
    indices_refusal(indices);
  } catch (const PngError&) {
  }
  return 0;
}

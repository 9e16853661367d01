// quivepic's encoder on any picture that fits the screen: the program's decoder gives back
// exactly its pixels at the top left of a cleared screen, and nothing else.
//
// Input: a width byte and a height byte, then pairs of a run length and a colour filling the
// picture row by row; when the input runs out, each further row repeats the one above.

#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "platform/video.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/picture_decode.h"

namespace {

constexpr int kRunsUpTo = 64;

Image picture_from(FuzzInput& in) {
  const int width = 1 + in.byte() * (kScreenWidth - 1) / 255;
  // Mostly short pictures, which encode fast; the upper half of the byte spans the screen.
  const int h = in.byte();
  const int height = h < 128 ? 1 + h % 24 : 1 + (h - 128) * (kScreenHeight - 1) / 127;
  Image image(width, height);
  std::size_t at = 0;
  while (at < image.pixels.size() && !in.empty()) {
    const std::size_t run = 1 + in.byte() % kRunsUpTo;
    const std::uint8_t colour = in.byte();
    const std::size_t end = std::min(image.pixels.size(), at + run);
    std::fill(image.pixels.begin() + static_cast<std::ptrdiff_t>(at),
              image.pixels.begin() + static_cast<std::ptrdiff_t>(end), colour);
    at = end;
  }
  const auto row = static_cast<std::size_t>(width);
  for (; at < image.pixels.size(); ++at) image.pixels[at] = at >= row ? image.pixels[at - row] : 0;
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const Image image = picture_from(in);
  const std::vector<std::uint8_t> file = encode_picture(image, "FZ");
  const DecodedPicture decoded = decode_picture(file);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t want = x < image.width && y < image.height ? image.at(x, y) : 0;
      fuzz_expect(decoded.video_memory[static_cast<std::size_t>(y * kScreenWidth + x)] == want,
                  "a pixel came back changed");
    }
  }
  fuzz_expect(std::all_of(decoded.video_memory.begin() + kScreenBytes, decoded.video_memory.end(),
                          [](std::uint8_t v) { return v == 0; }),
              "the decode wrote past the screen");
  return 0;
}

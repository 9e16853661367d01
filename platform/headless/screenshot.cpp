/*
 * Turns the machine's current screen into a PNG through libpng's simplified API. The video mode
 * picks one of two paths, indexed pixels with a palette or rendered RGB text, and both end in
 * write_png, which turns a libpng failure into the error text.
 */
#include "platform/headless/screenshot.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "platform/safe_text.h"
#include "platform/vga_text_pixels.h"

namespace {

bool write_png(png_image& image, const std::string& path, const void* pixels, int stride,
               const void* colormap, std::string& error) {
  // The 0 turns off conversion to 8 bits, as the samples are 8-bit already. libpng returns nonzero
  // on success.
  if (png_image_write_to_file(&image, path.c_str(), 0, pixels, stride, colormap) != 0) {
    return true;
  }
  error = "cannot write " + safe_text(path) + ": " + safe_text(image.message);
  return false;
}

png_image image_header(int width, int height, png_uint_32 format) {
  // Zeroed first, because libpng needs the opaque pointer null and the flags clear before a write.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  return image;
}

bool write_indexed(const Pc& pc, const std::string& path, std::string& error) {
  std::array<std::uint8_t, 256 * 3> palette{};
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = pc.dac.shown(i);
    // Three bytes an entry: colour 5 fills bytes 15 to 17.
    const auto at = static_cast<std::size_t>(i * 3);
    palette[at] = dac_to_8bit(e.r);
    palette[at + 1] = dac_to_8bit(e.g);
    palette[at + 2] = dac_to_8bit(e.b);
  }
  png_image image = image_header(kScreenWidth, kScreenHeight, PNG_FORMAT_RGB_COLORMAP);
  // All 256 entries are given, so whatever byte a pixel holds has a colour.
  image.colormap_entries = 256;
  return write_png(image, path, pc.video_memory.data(), kScreenWidth, palette.data(), error);
}

bool write_text(const Pc& pc, const std::string& path, std::string& error) {
  constexpr int kStride = kTextPixelWidth * 3;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kStride * kTextPixelHeight));
  render_text_screen(pc.text, rgb.data(), kStride);
  png_image image = image_header(kTextPixelWidth, kTextPixelHeight, PNG_FORMAT_RGB);
  return write_png(image, path, rgb.data(), kStride, nullptr, error);
}

}  // namespace

bool write_screenshot(const Pc& pc, const std::string& path, std::string& error) {
  return pc.mode == kModeVga256 ? write_indexed(pc, path, error) : write_text(pc, path, error);
}

// libpng reports errors by longjmp: the frames between its setjmp and its calls hold only
// plain data, and everything that owns memory lives outside them.

#include "tools/quivepic/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

namespace {

struct MemoryReader {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->data.size() - r->pos < n) png_error(png, "the file is cut short");
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
}

struct Message {
  char text[200] = {};
};

void on_error(png_structp png, png_const_charp text) {
  auto* m = static_cast<Message*>(png_get_error_ptr(png));
  std::strncpy(m->text, text, sizeof m->text - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};

// Reads the header; true when the pixels may follow. No C++ object lives in this frame.
bool read_header(png_structp png, png_infop info, Header& h) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &h.width, &h.height, &h.bit_depth, &h.colour_type, nullptr, nullptr,
               nullptr);
  return true;
}

bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  return true;
}

const char* kind_name(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "grey with alpha";
    case PNG_COLOR_TYPE_PALETTE:
      return "indexed";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    default:
      return "unknown";
  }
}

class PngReader {
 public:
  PngReader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ == nullptr) throw PngError("out of memory");
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  Image read(std::span<const std::uint8_t> data, int max_width, int max_height) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) throw PngError("not a PNG file");
    MemoryReader source{data, 0};
    png_set_read_fn(png_, &source, read_from_memory);
    Header h;
    if (!read_header(png_, info_, h)) fail();
    const bool indexed = h.colour_type == PNG_COLOR_TYPE_PALETTE;
    if ((!indexed && h.colour_type != PNG_COLOR_TYPE_GRAY) || h.bit_depth != 8) {
      throw PngError(std::to_string(h.bit_depth) + "-bit " + kind_name(h.colour_type) +
                     " PNG; only 8-bit indexed or 8-bit grey pictures are taken");
    }
    // Checked before any pixel memory is taken: a header may claim 2^31 columns.
    if (h.width > static_cast<png_uint_32>(max_width) ||
        h.height > static_cast<png_uint_32>(max_height)) {
      throw PngError(std::to_string(h.width) + "x" + std::to_string(h.height) +
                     " pixels; at most " + std::to_string(max_width) + "x" +
                     std::to_string(max_height));
    }
    Image image(static_cast<int>(h.width), static_cast<int>(h.height));
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) {
      rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * h.width;
    }
    if (!read_rows(png_, info_, rows.data())) fail();
    return image;
  }

 private:
  [[noreturn]] void fail() const { throw PngError(std::string("damaged PNG: ") + message_.text); }

  Message message_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

Image decode_png(std::span<const std::uint8_t> data, int max_width, int max_height) {
  return PngReader().read(data, max_width, max_height);
}

std::vector<std::uint8_t> encode_indexed_png(const Image& image,
                                             const std::array<Rgb8, 256>& palette) {
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = static_cast<png_uint_32>(image.width);
  header.height = static_cast<png_uint_32>(image.height);
  header.format = PNG_FORMAT_RGB_COLORMAP;
  header.colormap_entries = 256;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&header, nullptr, &size, 0, image.pixels.data(), image.width,
                                palette.data()) == 0) {
    throw PngError(std::string("cannot encode the PNG: ") + header.message);
  }
  std::vector<std::uint8_t> out(size);
  if (png_image_write_to_memory(&header, out.data(), &size, 0, image.pixels.data(), image.width,
                                palette.data()) == 0) {
    throw PngError(std::string("cannot encode the PNG: ") + header.message);
  }
  out.resize(size);
  return out;
}

/*
 * Turns PNG bytes into a PngFile and makes PNG bytes from pixels or a bare header, all in memory
 * through libpng. Reading a path loads the file and hands its bytes to the in-memory reader, whose
 * result pixel_colours then turns into colours. The callbacks reach their buffer through libpng's
 * io pointer. libpng reports errors by longjmp, so each function that drives the low-level API
 * sets its own jump target before the calls that can fail.
 */
#include "tests/support/png_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
};

void append_to(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

// A vector needs no flushing, but a null here would select libpng's default flush, which takes the
// io pointer for a FILE*.
void flush_nothing(png_structp) {}

bool write_header(png_structp png, png_infop info, png_uint_32 w, png_uint_32 h, int bit_depth,
                  int color_type, bool interlaced) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, w, h, bit_depth, color_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // With a palette colour type libpng raises an error here, as no PLTE was set; the caller then
  // throws.
  png_write_info(png, info);
  return true;
}

void read_from(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // at never passes the end, so the subtraction cannot wrap: with 10 bytes and at 8, a request for
  // 4 exceeds the 2 left. png_error does not return, so nothing is copied.
  if (count > r->bytes.size() - r->at) png_error(png, "the PNG ends early");
  std::copy_n(r->bytes.begin() + static_cast<std::ptrdiff_t>(r->at), count, out);
  r->at += count;
}

}  // namespace

PngFile read_png_bytes(const std::vector<std::uint8_t>& bytes) {
  PngFile out;
  Reader reader{bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in any call below comes back here with a nonzero value and goes straight to the
  // cleanup; ok is set last, so it is still false then.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, read_from);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bit_depth, &out.color_type, nullptr,
                 nullptr, nullptr);
    png_colorp plte = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &plte, &entries) != 0) {
      for (int i = 0; i < entries; ++i)
        out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
    }
    // The rows belong to info and are copied before it is destroyed. They stay packed as stored: a
    // 1-bit row 10 pixels wide takes 2 bytes.
    png_bytepp rows = png_get_rows(png, info);
    const png_size_t row_bytes = png_get_rowbytes(png, info);
    for (png_uint_32 y = 0; y < out.height; ++y)
      out.rows.emplace_back(rows[y], rows[y] + row_bytes);
    out.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

std::vector<std::uint8_t> png_header_only(png_uint_32 w, png_uint_32 h, int bit_depth,
                                          int color_type, bool interlaced) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append_to, flush_nothing);
  const bool ok = write_header(png, info, w, h, bit_depth, color_type, interlaced);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("cannot write the PNG header");
  for (const char c : {'\0', '\0', '\0', '\0', 'I', 'D', 'A', 'T'}) {
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

PngFile read_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return read_png_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()));
}

std::vector<Rgb8> pixel_colours(const PngFile& png) {
  const bool indexed = png.color_type == PNG_COLOR_TYPE_PALETTE;
  // At depth 8 each sample is one byte, which the indexing below relies on. A PngFile from a
  // failed open has depth 0 and throws here.
  if (png.bit_depth != 8 || (!indexed && png.color_type != PNG_COLOR_TYPE_RGB)) {
    throw std::runtime_error("not an 8-bit indexed or RGB PNG");
  }
  std::vector<Rgb8> colours;
  colours.reserve(static_cast<std::size_t>(png.width) * png.height);
  for (const std::vector<std::uint8_t>& row : png.rows) {
    for (std::size_t x = 0; x < png.width; ++x) {
      if (!indexed) {
        colours.push_back({row[x * 3], row[x * 3 + 1], row[x * 3 + 2]});
      } else if (row[x] < png.palette.size()) {
        colours.push_back(png.palette[row[x]]);
      } else {
        throw std::runtime_error("an index beyond the palette");
      }
    }
  }
  return colours;
}

std::vector<std::uint8_t> png_of_pixels(int w, int h, png_uint_32 format,
                                        const std::vector<std::uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  png_alloc_size_t size = 0;
  // A null buffer only asks for the size; the second call takes size as the capacity and sets it
  // to the bytes written. Row stride 0 means tightly packed rows, so a 2x2 RGBA image needs 16
  // bytes in pixels.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

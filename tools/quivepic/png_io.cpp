// libpng reports errors by longjmp: the frames between its setjmp and its calls hold only
// plain data, and everything that owns memory lives outside them.

#include "tools/quivepic/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

namespace {

// No ancillary chunk we read needs more; a colour profile is far smaller.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
constexpr int kRgbaChannels = 4;

// `pos` never passes `data.size()`, and the bounds test below relies on that. The span is a view,
// so the caller's bytes must outlive the reads.
struct MemoryReader {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // Subtracting from the size cannot wrap, whereas `pos + n` could. With 100 bytes and `pos` at
  // 96, a request for 8 finds 4 left and errors; png_error does not return, so the copy is never
  // reached.
  if (r->data.size() - r->pos < n) png_error(png, "the file is cut short");
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
}

// libpng's error, and the warning before it: a header past the user limits is refused
// with a warning that says so, then an error that does not.
struct Message {
  char text[200] = {};
  char warning[200] = {};
};

void on_error(png_structp png, png_const_charp text) {
  auto* m = static_cast<Message*>(png_get_error_ptr(png));
  // The array starts zeroed and its last byte is never written, so a longer text is cut to 199
  // characters and stays terminated.
  std::strncpy(m->text, text, sizeof m->text - 1);
  // An error handler must not return to libpng. This lands in whichever wrapper below last called
  // setjmp, which then returns false.
  png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp text) {
  auto* m = static_cast<Message*>(png_get_error_ptr(png));
  // The first warning is kept and later ones are dropped.
  if (m->warning[0] == '\0') std::strncpy(m->warning, text, sizeof m->warning - 1);
}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};

// Reads the header; true when the pixels may follow. No C++ object lives in this frame.
bool read_header(png_structp png, png_infop info, Header& h) {
  // Each wrapper sets its own jump point, because one set in a function that has since returned
  // must not be jumped to.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &h.width, &h.height, &h.bit_depth, &h.colour_type, nullptr, nullptr,
               nullptr);
  return true;
}

enum class Output { Rgba, Indices };

// The transforms to 8-bit RGBA, or to one byte per index. Values are taken as stored: the
// screen's levels are gamma-encoded too.
bool set_output(png_structp png, png_infop info, Output output) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  if (output == Output::Indices) {
    // Spreads 1, 2 and 4-bit indices to a byte each without scaling them: a 4-bit index 15 stays
    // 15.
    png_set_packing(png);
  } else {
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Only rows still without alpha gain the opaque byte; alpha from the file or from a tRNS chunk
    // is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // From here png_get_rowbytes reports the row size after the transforms, so they must all be
  // requested before this call.
  png_read_update_info(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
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

std::string size_and_kind(const Header& h) {
  return std::to_string(h.width) + "x" + std::to_string(h.height) + " " +
         std::to_string(h.bit_depth) + "-bit " + kind_name(h.colour_type);
}

class PngReader {
 public:
  PngReader() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    // `info_` stays null when `png_` is null, so one test covers both failures.
    if (info_ == nullptr) throw PngError("out of memory");
    // The limits must be in place before `open` reads the header, since libpng checks the size
    // there.
    png_set_user_limits(png_, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png_, kMaxChunkBytes);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  // libpng holds pointers to `message_` and `source_`, so the reader must stay at one address.
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Call once, before `read`, which depends on `header_`. The reference returned lasts as long as
  // the reader.
  const Header& open(std::span<const std::uint8_t> data) {
    // The length is tested first because the signature check reads 8 bytes.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) throw PngError("not a PNG file");
    // Starts at 0, not past the signature: png_read_info reads those 8 bytes itself.
    source_ = {data, 0};
    png_set_read_fn(png_, &source_, read_from_memory);
    if (!read_header(png_, info_, header_)) fail();
    return header_;
  }

  // The pixels into `out`, `bytes_per_pixel` each, once the header has been checked.
  void read(Output output, std::vector<std::uint8_t>& out, std::size_t bytes_per_pixel) {
    if (!set_output(png_, info_, output)) fail();
    const std::size_t row_bytes = header_.width * bytes_per_pixel;
    // libpng writes rows of its own computed size through bare pointers, so a mismatch has to stop
    // here, before a row could overrun its slot in `out`.
    if (png_get_rowbytes(png_, info_) != row_bytes) throw PngError("unexpected row size");
    out.assign(row_bytes * header_.height, 0);
    std::vector<png_bytep> rows(header_.height);
    // At 320 pixels of 4 bytes a row takes 1280 bytes, so `rows[2]` points at byte 2560.
    for (png_uint_32 y = 0; y < header_.height; ++y) rows[y] = out.data() + y * row_bytes;
    if (!read_rows(png_, rows.data())) fail();
  }

 private:
  [[noreturn]] void fail() const {
    const std::string warning = message_.warning;
    // For a size past the limits the useful text is in the warning, so it takes the place of the
    // error's.
    if (warning.find("user limit") != std::string::npos) {
      throw PngError(warning + "; PNGs of at most " + std::to_string(kMaxPngSide) + "x" +
                     std::to_string(kMaxPngSide) + " are taken");
    }
    throw PngError(std::string("damaged PNG: ") + message_.text);
  }

  Message message_;
  MemoryReader source_;
  Header header_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

RgbaImage decode_png_rgba(std::span<const std::uint8_t> data) {
  PngReader reader;
  const Header& h = reader.open(data);
  RgbaImage image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.kind = size_and_kind(h);
  reader.read(Output::Rgba, image.rgba, kRgbaChannels);
  return image;
}

Image decode_indexed_png(std::span<const std::uint8_t> data, int max_width, int max_height) {
  PngReader reader;
  const Header& h = reader.open(data);
  if (h.colour_type != PNG_COLOR_TYPE_PALETTE) {
    throw PngError(size_and_kind(h) +
                   " PNG; --indices takes only indexed PNGs (without it, "
                   "any PNG is taken by its luma)");
  }
  // Checked before `read`, so a refused picture never has its pixels allocated or decoded.
  if (h.width > static_cast<png_uint_32>(max_width) ||
      h.height > static_cast<png_uint_32>(max_height)) {
    throw PngError(size_and_kind(h) + " PNG; --indices takes at most " + std::to_string(max_width) +
                   "x" + std::to_string(max_height) +
                   " pixels (without it, any PNG is scaled to fit)");
  }
  Image image(static_cast<int>(h.width), static_cast<int>(h.height));
  reader.read(Output::Indices, image.pixels, 1);
  return image;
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
  // With a null buffer this call only works out the size. The row stride is the width, as each
  // index is one byte, and the palette is read as 256 packed R, G, B triples, which `Rgb8` has to
  // match.
  if (png_image_write_to_memory(&header, nullptr, &size, 0, image.pixels.data(), image.width,
                                palette.data()) == 0) {
    throw PngError(std::string("cannot encode the PNG: ") + header.message);
  }
  std::vector<std::uint8_t> out(size);
  if (png_image_write_to_memory(&header, out.data(), &size, 0, image.pixels.data(), image.width,
                                palette.data()) == 0) {
    throw PngError(std::string("cannot encode the PNG: ") + header.message);
  }
  // The second call sets `size` to the bytes it wrote, so the vector ends where the PNG does.
  out.resize(size);
  return out;
}

// libpng reports errors by longjmp: the frames between its setjmp and its calls hold only
// plain data, and everything that owns memory lives outside them.

#include "tools/quivepic/png_io.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

namespace {

// No ancillary chunk we read needs more; a colour profile is far smaller.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
// The ancillary chunks no reading of ours uses: skipped unread, whatever length they claim.
// libpng would otherwise allocate what a suggested palette or a text says it holds, up to
// 2 GiB from a file of a few bytes; tRNS, the one we use, is not among them.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
    "tEXt\0tIME\0zTXt";
constexpr int kChunkNameBytes = 5;
constexpr int kRgbaChannels = 4;
constexpr std::size_t kSignatureBytes = 8;
constexpr std::uint64_t kMiB = 1 << 20;

// The bytes of a PNG: from memory, or from a file as they are asked for.
struct Source {
  std::span<const std::uint8_t> memory;
  std::size_t pos = 0;
  InputFile* file = nullptr;
  int error = 0;  // the file's errno, once a read failed

  std::size_t take(png_bytep out, std::size_t n) noexcept {
    if (file != nullptr) {
      const InputFile::Read got = file->read({out, n});
      error = got.error;
      return got.bytes;
    }
    const std::size_t got = std::min(n, memory.size() - pos);
    std::memcpy(out, memory.data() + pos, got);
    pos += got;
    return got;
  }
};

void read_source(png_structp png, png_bytep out, png_size_t n) {
  if (static_cast<Source*>(png_get_io_ptr(png))->take(out, n) < n) {
    png_error(png, "the file is cut short");
  }
}

// libpng's error.
struct Message {
  char text[200] = {};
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

// A warning changes nothing of what is read, and stderr is ours.
void ignore_warning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int channels = 0;
  bool interlaced = false;
};

// Reads the header; true when the pixels may follow. No C++ object lives in this frame.
bool read_header(png_structp png, png_infop info, Header& h) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &h.width, &h.height, &h.bit_depth, &h.colour_type, &interlace, nullptr,
               nullptr);
  h.channels = png_get_channels(png, info);
  h.interlaced = interlace != PNG_INTERLACE_NONE;
  return true;
}

enum class Output { Rgba, Indices };

// The transforms to 8-bit RGBA, or to one byte per index. Values are taken as stored: the
// screen's levels are gamma-encoded too. RGBA comes pass by pass, as the file holds it;
// indices as whole rows.
bool set_output(png_structp png, png_infop info, Output output) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  if (output == Output::Indices) {
    png_set_packing(png);
    png_set_interlace_handling(png);
  } else {
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_read_update_info(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_image(png, rows);
  return true;
}

bool read_one_row(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_row(png, row, nullptr);
  return true;
}

// Where a pass's pixels lie: Adam7's seven, or the one of a PNG that is not interlaced.
struct Pass {
  int first_x, first_y, x_step, y_step;
  int columns(int width) const { return (width - first_x + x_step - 1) / x_step; }
  int rows(int height) const { return (height - first_y + y_step - 1) / y_step; }
};
constexpr Pass kWhole{0, 0, 1, 1};
constexpr std::array<Pass, 7> kAdam7 = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

const Pass& pass_of(bool interlaced, int pass) {
  return interlaced ? kAdam7[static_cast<std::size_t>(pass)] : kWhole;
}

// What libpng inflates of the pixels: each pass's rows as the file packs them.
std::uint64_t image_bytes(const Header& h) {
  const int passes = h.interlaced ? static_cast<int>(kAdam7.size()) : 1;
  const auto width = static_cast<int>(h.width);
  const auto height = static_cast<int>(h.height);
  const auto pixel_bits = static_cast<std::uint64_t>(h.bit_depth) * h.channels;
  std::uint64_t bytes = 0;
  for (int p = 0; p < passes; ++p) {
    const Pass& pass = pass_of(h.interlaced, p);
    const auto columns = static_cast<std::uint64_t>(pass.columns(width));
    bytes += static_cast<std::uint64_t>(pass.rows(height)) * ((columns * pixel_bits + 7) / 8);
  }
  return bytes;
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

// Refuses a PNG taken by luma past the limits, saying how to bring it within them.
void check_limits(const Header& h) {
  const std::string side = std::to_string(kMaxPngSide);
  const std::string largest = side + "x" + side;
  if (h.width > static_cast<png_uint_32>(kMaxPngSide) ||
      h.height > static_cast<png_uint_32>(kMaxPngSide)) {
    throw PngError(size_and_kind(h) + " PNG; encode takes at most " + largest +
                   " pixels: shrink it to fit first (convert IN.png -resize " + largest +
                   " OUT.png, for one)");
  }
  if (const std::uint64_t bytes = image_bytes(h); bytes > kMaxPngImageBytes) {
    throw PngError(size_and_kind(h) + " PNG; its pixels are " +
                   std::to_string((bytes + kMiB - 1) / kMiB) + " MiB, and encode takes at most " +
                   std::to_string(kMaxPngImageBytes / kMiB) + " MiB (" + largest +
                   " at 8 bits a channel): save it at 8 bits a channel, or smaller");
  }
}

}  // namespace

class PngReader {
 public:
  explicit PngReader(Source source) : source_(source) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, on_error, ignore_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ == nullptr) throw PngError("out of memory");
    // Any header libpng can read is read; the callers' limits say what is taken.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png_, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                sizeof kSkippedChunks / kChunkNameBytes);
  }
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  const Header& open() {
    std::array<png_byte, kSignatureBytes> signature{};
    if (source_.take(signature.data(), signature.size()) < signature.size() ||
        png_sig_cmp(signature.data(), 0, signature.size()) != 0) {
      fail_on_read("not a PNG file");
    }
    png_set_read_fn(png_, &source_, read_source);
    png_set_sig_bytes(png_, static_cast<int>(signature.size()));
    if (!read_header(png_, info_, header_)) fail();
    return header_;
  }

  // Sets the output; the bytes of one row of it.
  std::size_t start(Output output, std::size_t bytes_per_pixel) {
    if (!set_output(png_, info_, output)) fail();
    const std::size_t row_bytes = header_.width * bytes_per_pixel;
    if (png_get_rowbytes(png_, info_) != row_bytes) throw PngError("unexpected row size");
    return row_bytes;
  }

  // The whole picture into `out`, `bytes_per_pixel` each, once the header has been checked.
  void read(Output output, std::vector<std::uint8_t>& out, std::size_t bytes_per_pixel) {
    const std::size_t row_bytes = start(output, bytes_per_pixel);
    out.assign(row_bytes * header_.height, 0);
    std::vector<png_bytep> rows(header_.height);
    for (png_uint_32 y = 0; y < header_.height; ++y) rows[y] = out.data() + y * row_bytes;
    if (!read_rows(png_, rows.data())) fail();
  }

  void read_row(png_bytep row) {
    if (!read_one_row(png_, row)) fail();
  }

 private:
  [[noreturn]] void fail_on_read(const std::string& otherwise) const {
    if (source_.error != 0)
      throw PngError(std::string("cannot read it: ") + std::strerror(source_.error));
    throw PngError(otherwise);
  }
  [[noreturn]] void fail() const { fail_on_read(std::string("damaged PNG: ") + message_.text); }

  Message message_;
  Source source_;
  Header header_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

RgbaPngRows::RgbaPngRows(std::span<const std::uint8_t> data)
    : reader_(std::make_unique<PngReader>(Source{data, 0, nullptr, 0})) {
  start();
}

RgbaPngRows::RgbaPngRows(InputFile& file)
    : reader_(std::make_unique<PngReader>(Source{{}, 0, &file, 0})) {
  start();
}

RgbaPngRows::~RgbaPngRows() = default;

void RgbaPngRows::start() {
  const Header& h = reader_->open();
  check_limits(h);
  width_ = static_cast<int>(h.width);
  height_ = static_cast<int>(h.height);
  passes_ = h.interlaced ? static_cast<int>(kAdam7.size()) : 1;
  row_.resize(reader_->start(Output::Rgba, kRgbaChannels));
}

bool RgbaPngRows::next(RgbaRow& row) {
  const bool interlaced = passes_ > 1;
  // libpng skips the passes that hold no pixel, as here.
  while (pass_ < passes_ && (row_in_pass_ >= pass_of(interlaced, pass_).rows(height_) ||
                             pass_of(interlaced, pass_).columns(width_) == 0)) {
    ++pass_;
    row_in_pass_ = 0;
  }
  if (pass_ == passes_) return false;
  reader_->read_row(row_.data());
  const Pass& pass = pass_of(interlaced, pass_);
  const auto pixels = static_cast<std::size_t>(pass.columns(width_));
  row = {pass.first_y + row_in_pass_ * pass.y_step, pass.first_x, pass.x_step,
         std::span<const std::uint8_t>(row_).first(pixels * kRgbaChannels)};
  ++row_in_pass_;
  return true;
}

bool has_png_signature(std::span<const std::uint8_t> data) {
  return data.size() >= kSignatureBytes && png_sig_cmp(data.data(), 0, kSignatureBytes) == 0;
}

Image decode_indexed_png(std::span<const std::uint8_t> data, int max_width, int max_height) {
  PngReader reader(Source{data, 0, nullptr, 0});
  const Header& h = reader.open();
  if (h.colour_type != PNG_COLOR_TYPE_PALETTE) {
    throw PngError(size_and_kind(h) +
                   " PNG; --indices takes only indexed PNGs (without it, "
                   "any PNG is taken by its luma)");
  }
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

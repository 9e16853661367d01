/*
 * Assembles a PNG around a gap where the palette goes. The constructor does the costly part once:
 * it puts a filter byte before each row, deflates the rows and stores the finished chunks in two
 * byte strings, one for each side of the gap. with_palette then joins copies of these around a new
 * PLTE chunk. The split works because PNG wants PLTE before IDAT and gives each chunk its own
 * checksum, so a new palette leaves the other chunks valid.
 */
#include "platform/terminal/indexed_png.h"

#include <zlib.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace terminal {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kIndexedColour = 3;
constexpr std::uint8_t kNoFilter = 0;
// Compressed once per picture and size, sent with every palette: zlib's default level comes
// within 5 % of its smallest in a third of the time (3-6 ms at 640x480), and half the
// bytes of its fastest.
constexpr int kDeflateLevel = Z_DEFAULT_COMPRESSION;

// Highest byte first, the order PNG uses for its integers: 768 is written as 00 00 03 00.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void append_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                  const std::vector<std::uint8_t>& data) {
  append_u32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the checksum covers the type and the data but not
  // the length.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  append_u32(out, static_cast<std::uint32_t>(crc));
}

// Each row behind a filter byte, as PNG stores them.
std::vector<std::uint8_t> filtered_rows(int width, int height,
                                        const std::vector<std::uint8_t>& indices) {
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> rows;
  // One extra byte a row for the filter: a 2 x 2 picture takes 6 bytes.
  rows.reserve((w + 1) * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    rows.push_back(kNoFilter);
    rows.insert(rows.end(), indices.begin() + static_cast<std::ptrdiff_t>(y * w),
                indices.begin() + static_cast<std::ptrdiff_t>((y + 1) * w));
  }
  return rows;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data) {
  // compress2 reads size as the room available and overwrites it with the length it used.
  // compressBound gives enough room for the worst case, and the resize below drops the unused end,
  // which would otherwise land in the IDAT chunk.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), kDeflateLevel) !=
      Z_OK) {
    throw std::runtime_error("zlib could not compress the picture");
  }
  out.resize(size);
  return out;
}

}  // namespace

IndexedPng::IndexedPng(int width, int height, const std::vector<std::uint8_t>& indices) {
  // The signs are checked before the casts, since a negative size would turn into a huge unsigned
  // one. The exact count is what lets filtered_rows cut out rows without checking bounds.
  if (width <= 0 || height <= 0 ||
      indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("indexed PNG: the indices do not fill the size");
  }
  head_.assign(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> header;
  append_u32(header, static_cast<std::uint32_t>(width));
  append_u32(header, static_cast<std::uint32_t>(height));
  // With the two sizes this makes the 13 bytes of IHDR, whose order is fixed.
  header.insert(header.end(), {kBitDepth, kIndexedColour, 0, 0, 0});  // deflate, no interlace
  append_chunk(head_, "IHDR", header);
  append_chunk(tail_, "IDAT", deflated(filtered_rows(width, height, indices)));
  append_chunk(tail_, "IEND", {});
}

std::vector<std::uint8_t> IndexedPng::with_palette(const Colours& colours) const {
  std::vector<std::uint8_t> palette;
  palette.reserve(colours.size() * 3);
  for (const Rgb8& c : colours) palette.insert(palette.end(), {c.r, c.g, c.b});
  // Works on a copy, so head_ stays ready for the next palette.
  std::vector<std::uint8_t> file = head_;
  append_chunk(file, "PLTE", palette);
  file.insert(file.end(), tail_.begin(), tail_.end());
  return file;
}

}  // namespace terminal

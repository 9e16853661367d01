#include "platform/terminal/kitty_render.h"

#include <cstring>
#include <string_view>

#include "platform/base64.h"
#include "platform/terminal/escape_codes.h"
#include "platform/video.h"

namespace terminal {
namespace {

constexpr std::string_view kQuiet = "q=2,";         // no replies, not even errors
constexpr std::string_view kImageFormat = "f=100";  // PNG

// The placement, once it is known to be one the scaling below can read the frame by.
const PixelPlacement& checked(const PixelPlacement& placement) {
  check_placement(placement);
  return placement;
}

// The frame's indices at 320n x 240n, a repeated row copied from the one above.
std::vector<std::uint8_t> scaled_indices(const std::uint8_t* pixels, const PixelPlacement& p) {
  const auto width = static_cast<std::size_t>(p.width);
  std::vector<std::uint8_t> out(width * static_cast<std::size_t>(p.height));
  // No frame row has this number, so the first row is sampled and the copy below has a row above
  // it to read.
  int previous = -1;
  for (int y = 0; y < p.height; ++y) {
    std::uint8_t* row_out = out.data() + width * static_cast<std::size_t>(y);
    const int source = source_row(y, p.scale);
    if (source == previous) {
      std::memcpy(row_out, row_out - width, width);
      continue;
    }
    previous = source;
    const std::uint8_t* row = pixels + source * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      // A row gets exactly 320 * scale indices, so the placement's width must equal that or the
      // rows would run into each other.
      for (int k = 0; k < p.scale; ++k) *row_out++ = row[x];
    }
  }
  return out;
}

void append_command(std::string& out, std::string_view keys, std::string_view payload) {
  out += kKittyGraphicsStart;
  out += keys;
  // The semicolon goes out only with a payload; a delete has keys alone.
  if (!payload.empty()) {
    out.push_back(';');
    out += payload;
  }
  out += kStringTerminator;
}

std::string numbered(std::string_view key, unsigned value) {
  std::string s(key);
  append_number(s, value);
  return s;
}

// d=I: the image's data goes with its placements, so the terminal keeps nothing of ours.
void append_delete(std::string& out, std::uint32_t id) {
  append_command(out, std::string(kQuiet) + numbered("a=d,d=I,i=", id), {});
}

// The commands that send `png` in chunks: `keys` go into the first, `quiet` into each.
void append_image(std::string& out, std::string_view quiet, std::string_view keys,
                  const std::vector<std::uint8_t>& png) {
  const std::string data = base64_encode(png);
  out.reserve(out.size() + data.size() + data.size() / kKittyChunkBytes * 16 + 64);
  for (std::size_t at = 0; at < data.size(); at += kKittyChunkBytes) {
    std::string command(quiet);
    if (at == 0) command += std::string(kImageFormat) + ',' + std::string(keys) + ',';
    command += at + kKittyChunkBytes < data.size() ? "m=1" : "m=0";
    append_command(out, command, std::string_view(data).substr(at, kKittyChunkBytes));
  }
}

}  // namespace

// placement_ is declared before png_ and so is initialised first: the check runs before
// scaled_indices reads the frame.
KittyPicture::KittyPicture(const std::uint8_t* pixels, const PixelPlacement& placement)
    : placement_(checked(placement)),
      png_(placement.width, placement.height, scaled_indices(pixels, placement)) {}

std::string KittyImages::update(const KittyPicture& picture, const Colours& colours) {
  const PixelPlacement& placement = picture.placement();
  // With nothing shown, or the second id shown, the first is used; otherwise the second.
  const std::uint32_t id =
      shown_ == kKittyFirstImageId ? kKittyFirstImageId + 1 : kKittyFirstImageId;
  // C=1: the cursor stays where it is, so the image never scrolls the screen.
  std::string keys = "a=T,C=1";
  keys += numbered(",i=", id);
  std::string out;
  // The image is placed at the cursor, so this move must come first.
  append_cursor_to(out, placement.top, placement.left);
  append_image(out, kQuiet, keys, picture.png(colours));
  if (shown_ != 0) append_delete(out, shown_);
  // Set only after the delete above has used the old id.
  shown_ = id;
  return out;
}

std::string KittyImages::remove() {
  std::string out;
  if (shown_ != 0) append_delete(out, shown_);
  shown_ = 0;
  return out;
}

// Changes no state, so it can be asked for ahead of time; it names both ids, not just the one
// shown now.
std::string KittyRenderer::undo() const {
  return images_.shown_id() != 0 ? kitty_delete_ours() : std::string();
}

std::string kitty_query(std::uint32_t id) {
  std::string out;
  // The quiet part is empty here because q=2 would suppress the very answer this asks for.
  append_image(out, {}, numbered("a=q,t=d,i=", id), IndexedPng(1, 1, {0}).with_palette(Colours{}));
  return out;
}

const std::string& kitty_delete_ours() {
  static const std::string bytes = [] {
    std::string out;
    append_delete(out, kKittyFirstImageId);
    append_delete(out, kKittyFirstImageId + 1);
    return out;
  }();
  return bytes;
}

}  // namespace terminal

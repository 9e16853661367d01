#include "platform/window/surface_screen.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/pc.h"
#include "platform/vga_text_pixels.h"
#include "platform/window/window_screen.h"

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

constexpr std::size_t kTextStride = kTextPixelWidth * 3;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// For each of `output` pixels along an axis, the picture pixel nearest its centre.
std::vector<int> nearest(int picture, int output) {
  std::vector<int> from(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    from[static_cast<std::size_t>(i)] = static_cast<int>((2L * i + 1) * picture / (2L * output));
  }
  return from;
}

// The DAC's colours as pixels of `format`.
std::array<std::uint32_t, 256> pixels_of(const Dac& dac, const SDL_PixelFormat* format) {
  std::array<std::uint32_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac.shown(i);
    table[static_cast<std::size_t>(i)] =
        SDL_MapRGB(format, dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b));
  }
  return table;
}

// Rows of `area` in `surface`, each pixel the table's entry for its index; a row scaled from
// the same picture row as the one above is a copy of it.
template <class Pixel>
void look_up(const std::array<std::uint32_t, 256>& table, const ScaledIndices& scaled,
             const SDL_Rect& area, SDL_Surface* surface) {
  const auto pitch = static_cast<std::size_t>(surface->pitch);
  auto* row = static_cast<std::uint8_t*>(surface->pixels) +
              static_cast<std::size_t>(area.y) * pitch +
              static_cast<std::size_t>(area.x) * sizeof(Pixel);
  const std::uint8_t* indices = scaled.indices.data();
  for (int y = 0; y < area.h; ++y, row += pitch) {
    if (scaled.repeats[static_cast<std::size_t>(y)]) {
      std::memcpy(row, row - pitch, static_cast<std::size_t>(area.w) * sizeof(Pixel));
      continue;
    }
    auto* px =
        reinterpret_cast<Pixel*>(row);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    for (int x = 0; x < area.w; ++x) px[x] = static_cast<Pixel>(table[indices[x]]);
    indices += area.w;
  }
}

// Any other depth: each pixel's bytes as the format holds them, little end first.
void look_up_bytes(const std::array<std::uint32_t, 256>& table, const ScaledIndices& scaled,
                   const SDL_Rect& area, SDL_Surface* surface) {
  const int bytes = surface->format->BytesPerPixel;
  auto* row = static_cast<std::uint8_t*>(surface->pixels) +
              static_cast<std::size_t>(area.y) * static_cast<std::size_t>(surface->pitch) +
              static_cast<std::size_t>(area.x * bytes);
  const std::uint8_t* indices = scaled.indices.data();
  for (int y = 0; y < area.h; ++y, row += surface->pitch) {
    if (scaled.repeats[static_cast<std::size_t>(y)]) {
      std::memcpy(row, row - surface->pitch, static_cast<std::size_t>(area.w * bytes));
      continue;
    }
    for (int x = 0; x < area.w; ++x) {
      std::memcpy(row + x * bytes, &table[indices[x]], static_cast<std::size_t>(bytes));
    }
    indices += area.w;
  }
}

}  // namespace

bool SurfaceScreen::take_surface(SDL_Surface* surface) {
  if (surface == surface_ && surface->w == size_.x && surface->h == size_.y) return false;
  surface_ = surface;
  size_ = {surface->w, surface->h};
  area_ = aspect_rect(surface->w, surface->h);
  scaled_.indices.clear();
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  return true;
}

void SurfaceScreen::show(const Pc& pc, bool cursor_on, bool changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) fail("cannot draw in the window");
  const bool whole = take_surface(surface);
  if ((changed || whole) && area_.w > 0 && area_.h > 0) {
    if (pc.mode == kModeVga256) {
      draw_graphics(pc, surface);
    } else {
      draw_text(pc.text, cursor_on, surface);
    }
  }
  const SDL_Rect all{0, 0, surface->w, surface->h};
  SDL_UpdateWindowSurfaceRects(window_, whole ? &all : &area_, 1);
}

void SurfaceScreen::scale_indices(const VideoMemory& picture) {
  if (!scaled_.indices.empty() && std::equal(picture_.begin(), picture_.end(), picture.begin())) {
    return;
  }
  picture_.assign(picture.begin(), picture.begin() + kScreenBytes);
  const std::vector<int> across = nearest(kScreenWidth, area_.w);
  const std::vector<int> down = nearest(kScreenHeight, area_.h);
  scaled_.indices.clear();
  scaled_.repeats.assign(down.size(), false);
  for (std::size_t y = 0; y < down.size(); ++y) {
    if (y > 0 && down[y] == down[y - 1]) {
      scaled_.repeats[y] = true;
      continue;
    }
    const std::uint8_t* row = picture_.data() + static_cast<std::size_t>(down[y]) * kScreenWidth;
    for (const int x : across) scaled_.indices.push_back(row[x]);
  }
}

void SurfaceScreen::draw_graphics(const Pc& pc, SDL_Surface* surface) {
  scale_indices(pc.video_memory);
  const std::array<std::uint32_t, 256> table = pixels_of(pc.dac, surface->format);
  switch (surface->format->BytesPerPixel) {
    case 4:
      look_up<std::uint32_t>(table, scaled_, area_, surface);
      break;
    case 2:
      look_up<std::uint16_t>(table, scaled_, area_, surface);
      break;
    default:
      look_up_bytes(table, scaled_, area_, surface);
      break;
  }
}

void SurfaceScreen::draw_text(const TextScreen& text, bool cursor_on, SDL_Surface* surface) {
  scaled_.indices.clear();  // the next picture is scaled anew
  text_rgb_.resize(kTextStride * kTextPixelHeight);
  render_text_screen(text, text_rgb_.data(), kTextStride);
  if (cursor_on && text.cursor_row < kTextRows && text.cursor_col < kTextCols) {
    draw_text_cursor(text, 0, text_rgb_.data(), kTextStride, 3);
  }
  SDL_Rect area = area_;
  if (area.w < kTextPixelWidth || area.h < kTextPixelHeight) {
    // Averaged, so that a line one pixel thin still shows.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(area.w * area.h) * 4);
    average_scale(Picture{kTextPixelWidth, kTextPixelHeight, text_rgb_}, area.w, area.h,
                  rgba.data(), static_cast<std::size_t>(area.w) * 4);
    const SurfacePtr small{SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), area.w, area.h, 32,
                                                              area.w * 4, kTextureFormat)};
    if (!small || SDL_BlitSurface(small.get(), nullptr, surface, &area) != 0) {
      fail("cannot draw the text");
    }
    return;
  }
  const SurfacePtr full{SDL_CreateRGBSurfaceWithFormatFrom(
      text_rgb_.data(), kTextPixelWidth, kTextPixelHeight, 24, kTextStride, SDL_PIXELFORMAT_RGB24)};
  if (!full || SDL_BlitScaled(full.get(), nullptr, surface, &area) != 0) {
    fail("cannot draw the text");
  }
}

/*
 * Keeps the machine's picture in two streaming textures, one for text and one for mode 13h, and
 * copies the current one, scaled, to the renderer. update picks the texture and refreshes it, for
 * text just a span of rows around what changed. draw fits the picture to the output's aspect area;
 * where that is smaller than the texture, it shows an averaged copy, built from read_back's pixels
 * and kept until the next update or change of size.
 */
#include "platform/window/window_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"
#include "platform/vga_text_pixels.h"
#include "platform/window/sdl_error.h"

namespace {

TexturePtr make_texture(SDL_Renderer* renderer, std::uint32_t format, int w, int h) {
  TexturePtr t{SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h)};
  if (!t) throw_sdl_error("cannot create a texture");
  // Nearest pixel whatever the scale: the picture stays as sharp as on the monitor.
  SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeNearest);
  return t;
}

// Locks a streaming texture, or a part of it, for writing.
struct LockedTexture {
  // With a rect, pixels points at the rect's own first pixel. SDL does not promise that locked
  // memory holds the old picture, so the writer must fill the whole locked area.
  explicit LockedTexture(SDL_Texture* texture, const SDL_Rect* rect = nullptr) : texture(texture) {
    if (SDL_LockTexture(texture, rect, &pixels, &pitch) != 0)
      throw_sdl_error("cannot lock a texture");
  }
  ~LockedTexture() { SDL_UnlockTexture(texture); }
  LockedTexture(const LockedTexture&) = delete;
  LockedTexture& operator=(const LockedTexture&) = delete;

  SDL_Texture* texture;
  void* pixels = nullptr;
  int pitch = 0;
};

constexpr std::size_t kTextStride = kTextPixelWidth * 3;

// One palette entry as the four bytes of a texture pixel, loaded as one word.
std::uint32_t rgba_of(const DacEntry& e) {
  // Laid out in memory order and copied as a whole, so the bytes stay r, g, b, a on either
  // endianness.
  const std::uint8_t bytes[4] = {dac_to_8bit(e.r), dac_to_8bit(e.g), dac_to_8bit(e.b),
                                 SDL_ALPHA_OPAQUE};
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Text rows of the shared renderer's RGB picture into RGBA texture rows.
void rows_to_rgba(const std::uint8_t* rgb, const RowSpan& rows, std::uint8_t* rgba,
                  std::size_t pitch) {
  const int first_line = rows.first * kGlyphHeight;
  const int end_line = (rows.last + 1) * kGlyphHeight;
  rgb += static_cast<std::size_t>(first_line) * kTextStride;
  for (int y = first_line; y < end_line; ++y, rgba += pitch) {
    std::uint8_t* px = rgba;
    for (int x = 0; x < kTextPixelWidth; ++x, rgb += 3, px += 4) {
      // Whole-pixel stores: the compiler cannot prove the two buffers apart byte by byte.
      const std::uint8_t pixel[4] = {rgb[0], rgb[1], rgb[2], SDL_ALPHA_OPAQUE};
      std::memcpy(px, pixel, sizeof pixel);
    }
  }
}

// The rows whose cells differ; all of them when nothing was drawn before.
RowSpan changed_rows(const std::vector<Cell>& before, const TextScreen& now) {
  RowSpan rows;
  for (int row = 0; row < kTextRows; ++row) {
    const auto first = now.cells.begin() + row * kTextCols;
    if (before.empty() || !std::equal(first, first + kTextCols, before.begin() + row * kTextCols)) {
      rows |= RowSpan{row, row};
    }
  }
  return rows;
}

}  // namespace

void render_mode13h(const VideoMemory& window, const Dac& dac, std::uint8_t* rgba,
                    std::size_t pitch) {
  // Converting the palette first costs 256 conversions a frame instead of one per pixel.
  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = rgba_of(dac.shown(i));
  const std::uint8_t* src = window.data();
  for (int y = 0; y < kScreenHeight; ++y, rgba += pitch, src += kScreenWidth) {
    for (int x = 0; x < kScreenWidth; ++x) std::memcpy(rgba + x * 4, &colours[src[x]], 4);
  }
}

// Grows to the smallest span holding both: {2,2} and {20,20} give {2,20}, the unchanged rows
// between included. An empty span must neither lower first nor raise last.
RowSpan& RowSpan::operator|=(const RowSpan& other) {
  first = std::min(first, other.first);
  last = std::max(last, other.last);
  return *this;
}

SDL_Rect aspect_rect(int output_width, int output_height) {
  const FrameArea a = aspect_area(output_width, output_height);
  return SDL_Rect{a.x, a.y, a.w, a.h};
}

WindowScreen::WindowScreen(SDL_Renderer* renderer)
    : renderer_(renderer),
      text_(make_texture(renderer, kTextureFormat, kTextPixelWidth, kTextPixelHeight)),
      graphics_(make_texture(renderer, kTextureFormat, kScreenWidth, kScreenHeight)),
      text_rgb_(kTextStride * kTextPixelHeight) {}

void WindowScreen::update(const Pc& pc, bool cursor_on) {
  // The averaged copy is now out of date; the next draw that needs it rebuilds it.
  averaged_current_ = false;
  graphics_shown_ = pc.mode == kModeVga256;
  if (graphics_shown_) {
    update_graphics(pc);
  } else {
    update_text(pc.text, cursor_on);
  }
}

void WindowScreen::update_text(const TextScreen& text, bool cursor_on) {
  RowSpan dirty = changed_rows(text_cells_, text);
  if (!dirty.empty()) {
    // This buffer stays free of the cursor, which is drawn in the texture alone, so copying a row
    // again erases it.
    render_text_screen(text, text_rgb_.data(), kTextStride);
    text_cells_.assign(text.cells.begin(), text.cells.end());
  }
  dirty |= cursor_drawn_;  // wherever it blinks next, it leaves this cell
  // A position outside the screen hides the cursor, which also keeps the rectangle below inside
  // the texture.
  const bool cursor_shown = cursor_on && text.cursor_row < kTextRows && text.cursor_col < kTextCols;
  cursor_drawn_ = cursor_shown ? RowSpan{text.cursor_row, text.cursor_row} : RowSpan{};
  // A cursor going from row 5 to row 7 over unchanged cells makes rows 5 to 7 dirty: they are
  // copied again without a new rendering.
  dirty |= cursor_drawn_;
  if (dirty.empty()) return;

  const SDL_Rect rect{0, dirty.first * kGlyphHeight, kTextPixelWidth,
                      (dirty.last - dirty.first + 1) * kGlyphHeight};
  LockedTexture lock(text_.get(), &rect);
  auto* rgba = static_cast<std::uint8_t*>(lock.pixels);
  const auto pitch = static_cast<std::size_t>(lock.pitch);
  rows_to_rgba(text_rgb_.data(), dirty, rgba, pitch);
  // Comes after the row copy, which would wipe it. dirty.first tells it which text row rgba starts
  // at.
  if (cursor_shown) draw_text_cursor(text, dirty.first, rgba, pitch, 4);
}

// Rewrites the whole texture. The text texture and text_cells_ are left alone, so they still agree
// when text mode returns.
void WindowScreen::update_graphics(const Pc& pc) {
  LockedTexture lock(graphics_.get());
  render_mode13h(pc.video_memory, pc.dac, static_cast<std::uint8_t*>(lock.pixels),
                 static_cast<std::size_t>(lock.pitch));
}

void WindowScreen::copy_to(const SDL_Rect& dst) const {
  SDL_RenderCopy(renderer_, shown(), nullptr, &dst);
}

void WindowScreen::draw(int output_width, int output_height) {
  const SDL_Rect area = aspect_rect(output_width, output_height);
  // Nearest-pixel shrinking would drop whole rows or columns, so one side too small is enough to
  // average. A 320x200 picture is enlarged directly into 960x720 but averaged into 300x225.
  SDL_Texture* picture = shown();
  int width = 0, height = 0;
  SDL_QueryTexture(picture, nullptr, nullptr, &width, &height);
  const bool room = area.w > 0 && area.h > 0;  // none in a window shrunk to nothing
  // Before the clear: averaging reads the picture back through a target of its own.
  if (room && (area.w < width || area.h < height)) picture = averaged(area.w, area.h);
  // The clear blackens the bars that area leaves uncovered.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, picture, nullptr, &area);
}

SDL_Texture* WindowScreen::averaged(int width, int height) {
  if (!averaged_ || averaged_size_.x != width || averaged_size_.y != height) {
    averaged_ = make_texture(renderer_, kTextureFormat, width, height);
    averaged_size_ = {width, height};
    averaged_current_ = false;
  }
  if (!averaged_current_) {
    const Picture picture = read_back();
    LockedTexture lock(averaged_.get());
    average_scale(picture, width, height, static_cast<std::uint8_t*>(lock.pixels),
                  static_cast<std::size_t>(lock.pitch));
    // Set last, so that a throw from read_back or the lock leaves the copy marked stale and the
    // next draw tries again.
    averaged_current_ = true;
  }
  return averaged_.get();
}

// A streaming texture cannot be read directly, so the picture is drawn unscaled into a temporary
// target texture and read from there.
Picture WindowScreen::read_back() const {
  Picture p;
  SDL_QueryTexture(shown(), nullptr, nullptr, &p.width, &p.height);
  TexturePtr target{SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      p.width, p.height)};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  if (!target || SDL_SetRenderTarget(renderer_, target.get()) != 0) {
    throw_sdl_error("cannot read the picture back");
  }
  const SDL_Rect whole{0, 0, p.width, p.height};
  copy_to(whole);
  // Three bytes a pixel without padding, matching the pitch given below: 320x200 takes 192000
  // bytes.
  p.rgb.resize(static_cast<std::size_t>(p.width * p.height * 3));
  const int status =
      SDL_RenderReadPixels(renderer_, &whole, SDL_PIXELFORMAT_RGB24, p.rgb.data(), p.width * 3);
  // Restored before the status is checked, so a failed read does not leave later drawing aimed at
  // the temporary texture.
  SDL_SetRenderTarget(renderer_, previous);
  if (status != 0) throw_sdl_error("cannot read the picture back");
  return p;
}

#include "platform/window/window_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/pc.h"
#include "platform/vga_text_pixels.h"

namespace {

constexpr int kAspectX = 4, kAspectY = 3;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

TexturePtr make_texture(SDL_Renderer* renderer, std::uint32_t format, int w, int h) {
  TexturePtr t{SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h)};
  if (!t) fail("cannot create a texture");
  // Nearest pixel whatever the scale: the picture stays as sharp as on the monitor.
  SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeNearest);
  return t;
}

// Locks a streaming texture, or a part of it, for writing.
struct LockedTexture {
  explicit LockedTexture(SDL_Texture* texture, const SDL_Rect* rect = nullptr) : texture(texture) {
    if (SDL_LockTexture(texture, rect, &pixels, &pitch) != 0) fail("cannot lock a texture");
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

// Along one axis, how much of each picture pixel one output pixel covers, in units that
// make an output pixel's weights add up to the picture's size: output pixel i spans
// [i * picture, (i + 1) * picture) and picture pixel j spans [j * output, (j + 1) * output).
struct Coverage {
  int first = 0;  // the first picture pixel covered
  std::vector<std::uint32_t> weights;
};

std::vector<Coverage> coverage(int picture, int output) {
  std::vector<Coverage> all(static_cast<std::size_t>(output));
  for (int i = 0; i < output; ++i) {
    const long begin = static_cast<long>(i) * picture;
    const long end = begin + picture;
    Coverage& c = all[static_cast<std::size_t>(i)];
    c.first = static_cast<int>(begin / output);
    for (long j = c.first; j * output < end; ++j) {
      const long overlap = std::min(end, (j + 1) * output) - std::max(begin, j * output);
      c.weights.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  return all;
}

}  // namespace

void average_scale(const Picture& picture, int width, int height, std::uint8_t* rgba,
                   std::size_t pitch) {
  const std::vector<Coverage> across = coverage(picture.width, width);
  const std::vector<Coverage> down = coverage(picture.height, height);
  const auto row_values = static_cast<std::size_t>(width) * 3;
  // Sums across each picture row, then down: at most 255 x 720 x 400, well inside 32 bits.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(picture.height) * row_values);
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* src = picture.rgb.data() + static_cast<std::size_t>(y * picture.width * 3);
    std::uint32_t* sum = rows.data() + static_cast<std::size_t>(y) * row_values;
    for (const Coverage& c : across) {
      const std::uint8_t* px = src + static_cast<std::size_t>(c.first) * 3;
      std::uint32_t r = 0, g = 0, b = 0;
      for (std::uint32_t w : c.weights) {
        r += w * px[0];
        g += w * px[1];
        b += w * px[2];
        px += 3;
      }
      *sum++ = r;
      *sum++ = g;
      *sum++ = b;
    }
  }
  const auto total = static_cast<std::uint32_t>(picture.width * picture.height);
  // Division by the area as a multiplication, exact while every sum stays below 2^48 / area
  // (sums reach 256 x area: pictures of up to a million pixels).
  constexpr int kShift = 48;
  const std::uint64_t reciprocal = (std::uint64_t{1} << kShift) / total + 1;
  const auto divided = [reciprocal](std::uint32_t sum) {
    return static_cast<std::uint8_t>((sum * reciprocal) >> kShift);
  };
  std::vector<std::uint32_t> sums(row_values);
  for (int y = 0; y < height; ++y, rgba += pitch) {
    const Coverage& c = down[static_cast<std::size_t>(y)];
    std::fill(sums.begin(), sums.end(), total / 2);  // rounds to nearest
    for (std::size_t k = 0; k < c.weights.size(); ++k) {
      const std::uint32_t* row = rows.data() + (static_cast<std::size_t>(c.first) + k) * row_values;
      // The weight held apart: the compiler cannot tell the two arrays apart.
      const std::uint32_t w = c.weights[k];
      std::uint32_t* out = sums.data();
      for (std::size_t i = 0; i < row_values; ++i) out[i] += w * row[i];
    }
    for (int x = 0; x < width; ++x) {
      const std::uint32_t* sum = sums.data() + static_cast<std::size_t>(x) * 3;
      const std::uint8_t pixel[4] = {divided(sum[0]), divided(sum[1]), divided(sum[2]),
                                     SDL_ALPHA_OPAQUE};
      std::memcpy(rgba + x * 4, pixel, sizeof pixel);
    }
  }
}

void draw_text_cursor(const TextScreen& text, int top, std::uint8_t* pixels, std::size_t pitch,
                      int bytes_per_pixel) {
  const Rgb8& fg = kVgaTextColours[text.at(text.cursor_row, text.cursor_col).attr & 0x0Fu];
  const std::uint8_t pixel[4] = {fg.r, fg.g, fg.b, SDL_ALPHA_OPAQUE};
  const auto step = static_cast<std::size_t>(bytes_per_pixel);
  for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
    std::uint8_t* px =
        pixels + static_cast<std::size_t>((text.cursor_row - top) * kGlyphHeight + line) * pitch +
        static_cast<std::size_t>(text.cursor_col * kCellWidth) * step;
    for (int x = 0; x < kCellWidth; ++x, px += step) std::memcpy(px, pixel, step);
  }
}

void render_mode13h(const VideoMemory& window, const Dac& dac, std::uint8_t* rgba,
                    std::size_t pitch) {
  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = rgba_of(dac.shown(i));
  const std::uint8_t* src = window.data();
  for (int y = 0; y < kScreenHeight; ++y, rgba += pitch, src += kScreenWidth) {
    for (int x = 0; x < kScreenWidth; ++x) std::memcpy(rgba + x * 4, &colours[src[x]], 4);
  }
}

RowSpan& RowSpan::operator|=(const RowSpan& other) {
  first = std::min(first, other.first);
  last = std::max(last, other.last);
  return *this;
}

SDL_Rect aspect_rect(int output_width, int output_height) {
  int w = output_width;
  int h = output_width * kAspectY / kAspectX;
  if (h > output_height) {
    h = output_height;
    w = output_height * kAspectX / kAspectY;
  }
  return SDL_Rect{(output_width - w) / 2, (output_height - h) / 2, w, h};
}

WindowScreen::WindowScreen(SDL_Renderer* renderer)
    : renderer_(renderer),
      text_(make_texture(renderer, kTextureFormat, kTextPixelWidth, kTextPixelHeight)),
      graphics_(make_texture(renderer, kTextureFormat, kScreenWidth, kScreenHeight)),
      text_rgb_(kTextStride * kTextPixelHeight) {}

void WindowScreen::update(const Pc& pc, bool cursor_on) {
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
    render_text_screen(text, text_rgb_.data(), kTextStride);
    text_cells_.assign(text.cells.begin(), text.cells.end());
  }
  dirty |= cursor_drawn_;  // wherever it blinks next, it leaves this cell
  const bool cursor_shown = cursor_on && text.cursor_row < kTextRows && text.cursor_col < kTextCols;
  cursor_drawn_ = cursor_shown ? RowSpan{text.cursor_row, text.cursor_row} : RowSpan{};
  dirty |= cursor_drawn_;
  if (dirty.empty()) return;

  const SDL_Rect rect{0, dirty.first * kGlyphHeight, kTextPixelWidth,
                      (dirty.last - dirty.first + 1) * kGlyphHeight};
  LockedTexture lock(text_.get(), &rect);
  auto* rgba = static_cast<std::uint8_t*>(lock.pixels);
  const auto pitch = static_cast<std::size_t>(lock.pitch);
  rows_to_rgba(text_rgb_.data(), dirty, rgba, pitch);
  if (cursor_shown) draw_text_cursor(text, dirty.first, rgba, pitch, 4);
}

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
  SDL_Texture* picture = shown();
  int width = 0, height = 0;
  SDL_QueryTexture(picture, nullptr, nullptr, &width, &height);
  const bool room = area.w > 0 && area.h > 0;  // none in a window shrunk to nothing
  // Before the clear: averaging reads the picture back through a target of its own.
  if (room && (area.w < width || area.h < height)) picture = averaged(area.w, area.h);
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
    averaged_current_ = true;
  }
  return averaged_.get();
}

Picture WindowScreen::read_back() const {
  Picture p;
  SDL_QueryTexture(shown(), nullptr, nullptr, &p.width, &p.height);
  TexturePtr target{SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      p.width, p.height)};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  if (!target || SDL_SetRenderTarget(renderer_, target.get()) != 0) {
    fail("cannot read the picture back");
  }
  const SDL_Rect whole{0, 0, p.width, p.height};
  copy_to(whole);
  p.rgb.resize(static_cast<std::size_t>(p.width * p.height * 3));
  const int status =
      SDL_RenderReadPixels(renderer_, &whole, SDL_PIXELFORMAT_RGB24, p.rgb.data(), p.width * 3);
  SDL_SetRenderTarget(renderer_, previous);
  if (status != 0) fail("cannot read the picture back");
  return p;
}

#include "platform/window/window_screen.h"

#include <array>
#include <stdexcept>

#include "platform/pc.h"
#include "platform/text_render.h"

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

// Locks a whole streaming texture for writing.
struct LockedTexture {
  explicit LockedTexture(SDL_Texture* texture) : texture(texture) {
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) fail("cannot lock a texture");
  }
  ~LockedTexture() { SDL_UnlockTexture(texture); }
  LockedTexture(const LockedTexture&) = delete;
  LockedTexture& operator=(const LockedTexture&) = delete;

  SDL_Texture* texture;
  void* pixels = nullptr;
  int pitch = 0;
};

std::uint32_t argb_of(const DacEntry& e) {
  return 0xFF000000u | static_cast<std::uint32_t>(dac_to_8bit(e.r)) << 16 |
         static_cast<std::uint32_t>(dac_to_8bit(e.g)) << 8 | dac_to_8bit(e.b);
}

}  // namespace

void render_mode13h(const FrameWindow& window, const Dac& dac, std::uint32_t* argb,
                    std::size_t pitch) {
  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = argb_of(dac.shown(i));
  const std::uint8_t* src = window.data();
  auto* row = reinterpret_cast<std::uint8_t*>(argb);
  for (int y = 0; y < kScreenHeight; ++y, row += pitch, src += kScreenWidth) {
    auto* px = reinterpret_cast<std::uint32_t*>(row);
    for (int x = 0; x < kScreenWidth; ++x) px[x] = colours[src[x]];
  }
}

void draw_text_cursor(const TextScreen& text, std::uint8_t* rgb, std::size_t stride) {
  if (text.cursor_row >= kTextRows || text.cursor_col >= kTextCols) return;
  const Rgb8& fg = kVgaTextColors[text.at(text.cursor_row, text.cursor_col).attr & 0x0Fu];
  for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
    std::uint8_t* px = rgb +
                       static_cast<std::size_t>(text.cursor_row * kGlyphHeight + line) * stride +
                       static_cast<std::size_t>(text.cursor_col * kCellWidth * 3);
    for (int x = 0; x < kCellWidth; ++x, px += 3) {
      px[0] = fg.r;
      px[1] = fg.g;
      px[2] = fg.b;
    }
  }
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
      text_(make_texture(renderer, SDL_PIXELFORMAT_RGB24, kTextPixelWidth, kTextPixelHeight)),
      graphics_(make_texture(renderer, SDL_PIXELFORMAT_ARGB8888, kScreenWidth, kScreenHeight)) {}

void WindowScreen::update(const Pc& pc, bool cursor_on) {
  graphics_shown_ = pc.mode == kModeVga256;
  if (graphics_shown_) {
    update_graphics(pc);
  } else {
    update_text(pc.text, cursor_on);
  }
}

void WindowScreen::update_text(const TextScreen& text, bool cursor_on) {
  LockedTexture lock(text_.get());
  auto* rgb = static_cast<std::uint8_t*>(lock.pixels);
  const auto stride = static_cast<std::size_t>(lock.pitch);
  render_text_screen(text, rgb, stride);
  if (cursor_on) draw_text_cursor(text, rgb, stride);
}

void WindowScreen::update_graphics(const Pc& pc) {
  LockedTexture lock(graphics_.get());
  render_mode13h(pc.window, pc.dac, static_cast<std::uint32_t*>(lock.pixels),
                 static_cast<std::size_t>(lock.pitch));
}

void WindowScreen::copy_to(const SDL_Rect& dst) const {
  SDL_RenderCopy(renderer_, shown(), nullptr, &dst);
}

Picture WindowScreen::read_back() const {
  Picture p;
  SDL_QueryTexture(shown(), nullptr, nullptr, &p.width, &p.height);
  TexturePtr target{SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_TARGET, p.width, p.height)};
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  if (!target || SDL_SetRenderTarget(renderer_, target.get()) != 0) {
    fail("cannot read the picture back");
  }
  const SDL_Rect whole{0, 0, p.width, p.height};
  copy_to(whole);
  p.rgb.resize(static_cast<std::size_t>(p.width * p.height * 3));
  const int status = SDL_RenderReadPixels(renderer_, &whole, SDL_PIXELFORMAT_RGB24, p.rgb.data(),
                                          p.width * 3);
  SDL_SetRenderTarget(renderer_, previous);
  if (status != 0) fail("cannot read the picture back");
  return p;
}

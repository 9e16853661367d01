#pragma once
// What the window shows of the machine, as a VGA monitor shows it: text mode as the
// 720x400 picture of the shared text renderer with the blinking underline cursor, mode 13h
// as the 320x200 frame buffer through the DAC. Both fill the largest 4:3 area of the
// window: by nearest pixel where that area is at least the picture's size, so every VGA
// pixel stays a sharp block (all of one size at whole-number ratios); by averaging the
// area each window pixel covers where it is smaller, so a line one pixel thin (the '-' of a
// menu line, a box rule) still shows instead of falling between two window rows.

#include <SDL_rect.h>
#include <SDL_render.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/frame/average_scale.h"
#include "platform/frame/frame_painter.h"
#include "platform/vga.h"
#include "platform/video.h"

struct Pc;

// Textures hold R, G, B, A bytes: the format GL drivers take without converting.
inline constexpr std::uint32_t kTextureFormat = SDL_PIXELFORMAT_RGBA32;

// Mode 13h: window bytes 0..63,999 through the shown DAC, as RGBA rows `pitch` bytes apart.
void render_mode13h(const VideoMemory& window, const Dac& dac, std::uint8_t* rgba,
                    std::size_t pitch);

// The largest 4:3 rectangle centred in an output of the given size.
SDL_Rect aspect_rect(int output_width, int output_height);

struct SdlTextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;

// Text rows `first` to `last`; empty when first > last.
struct RowSpan {
  int first = kTextRows;
  int last = -1;
  bool empty() const { return first > last; }
  RowSpan& operator|=(const RowSpan& other);
};

// The machine's picture on one renderer: a streaming texture per mode. Text is rendered
// again only when cells change, and only the rows that changed reach the texture, so a
// blink of the cursor costs one row.
class WindowScreen {
 public:
  // Throws std::runtime_error when the renderer cannot make the textures.
  explicit WindowScreen(SDL_Renderer* renderer);

  // Redraws the texture of the machine's current mode.
  void update(const Pc& pc, bool cursor_on);
  // Paints the renderer's current target, of the given size: the picture last updated in
  // its largest 4:3 area, black around it.
  void draw(int output_width, int output_height);
  // The picture last updated, read back through a render target of its own size.
  Picture read_back() const;

 private:
  void update_text(const TextScreen& text, bool cursor_on);
  void update_graphics(const Pc& pc);
  SDL_Texture* shown() const { return graphics_shown_ ? graphics_.get() : text_.get(); }
  // Copies the picture last updated into `dst` of the renderer's current target.
  void copy_to(const SDL_Rect& dst) const;
  // The picture last updated, averaged down to width x height.
  SDL_Texture* averaged(int width, int height);

  SDL_Renderer* renderer_;
  TexturePtr text_;
  TexturePtr graphics_;
  bool graphics_shown_ = false;
  // The text texture's content: the shared renderer's picture of these cells, and the
  // cursor where it was drawn.
  std::vector<std::uint8_t> text_rgb_;
  std::vector<Cell> text_cells_;  // empty until text was first drawn
  RowSpan cursor_drawn_;
  // The picture averaged to an area smaller than itself; made again after each update.
  TexturePtr averaged_;
  SDL_Point averaged_size_{};
  bool averaged_current_ = false;
};

#include "platform/terminal/presenter.h"

#include <algorithm>

#include "platform/pc.h"
#include "platform/terminal/escape_codes.h"
#include "platform/terminal/text_render.h"

namespace terminal {

void capture(const Pc& pc, MachineView& view) {
  view.mode = pc.mode;
  view.text = pc.text;
  view.colours = colours_of(pc.dac);
  if (pc.mode == kModeVga256) {
    view.pixels.assign(pc.window.begin(), pc.window.begin() + kScreenBytes);
  } else {
    view.pixels.clear();
  }
}

Presenter::Presenter(ColourDepth text_depth, GraphicsMode graphics)
    : own_text_colours_(text_sets_colour_table(text_depth, graphics)),
      depth_(own_text_colours_ ? ColourDepth::Colour256 : text_depth),
      graphics_(graphics) {}

Presenter::Screen Presenter::screen_of(const MachineView& view) {
  if (view.mode == kModeVga256) return Screen::Graphics;  // scales to any size
  if (view.size.cols < kTextCols || view.size.rows < kTextRows) return Screen::Notice;
  return Screen::Text;
}

bool Presenter::picture_changed(const MachineView& view, bool full) const {
  return full || view.pixels != pixels_ ||
         (graphics_ != GraphicsMode::Palette && view.colours != picture_colours_);
}

Presenter::Frame Presenter::present(const MachineView& view, std::uint64_t now_ms) {
  const Screen next = screen_of(view);
  const bool full = shown_ != next || view.size != size_;
  Frame frame;
  if (next == Screen::Graphics && graphics_ != GraphicsMode::Palette &&
      picture_changed(view, full) && now_ms < next_picture_ms_) {
    frame.retry_at_ms = next_picture_ms_;
    return frame;
  }
  std::string& out = frame.bytes;
  if (full) begin(out, next);
  switch (next) {
    case Screen::Text:
      text(out, view, full);
      break;
    case Screen::Notice:
      if (full) {
        append_cursor_to(out, 0, 0);
        out += kTooSmallNotice.substr(0, static_cast<std::size_t>(std::max(0, view.size.cols)));
      }
      break;
    case Screen::Graphics:
      graphics(out, view, full, now_ms);
      break;
  }
  shown_ = next;
  size_ = view.size;
  return frame;
}

void Presenter::begin(std::string& out, Screen next) {
  if (shown_ == Screen::Graphics && next != Screen::Graphics) {
    if (palette_) out += kResetPalette;
    palette_.reset();
    out += kShowCursor;
  }
  if (next == Screen::Graphics && shown_ != Screen::Graphics) {
    out += kHideCursor;
    hid_cursor_ = true;
  }
  out += kSgrReset;
  out += kClearScreen;
}

void Presenter::text(std::string& out, const MachineView& view, bool full) {
  if (own_text_colours_ && !text_colours_set_) {
    out += text_colour_table();
    text_colours_set_ = true;
    set_palette_ = true;
  }
  out += render_text(full ? nullptr : &text_, view.text, depth_);
  text_ = view.text;
}

void Presenter::graphics(std::string& out, const MachineView& view, bool full,
                         std::uint64_t now_ms) {
  const bool redraw = picture_changed(view, full);
  const PictureArea area = fit_picture(view.size.cols, view.size.rows);
  if (graphics_ == GraphicsMode::Palette) {
    // The colours go first so the picture never shows in the previous table.
    out += render_palette(palette_ ? &*palette_ : nullptr, view.colours);
    palette_ = view.colours;
    set_palette_ = true;
    text_colours_set_ = false;  // the DAC's colours replaced ours
    if (redraw) out += render_picture(view.pixels.data(), area, indexed_codes());
  } else if (redraw) {
    out += render_picture(view.pixels.data(), area, colour_codes(view.colours, graphics_));
    picture_colours_ = view.colours;
    next_picture_ms_ = now_ms + kPictureIntervalMs;
  }
  pixels_ = view.pixels;
}

}  // namespace terminal

#include "platform/terminal/presenter.h"

#include <algorithm>
#include <utility>

#include "platform/pc.h"
#include "platform/terminal/escape_codes.h"

namespace terminal {
namespace {

bool blank_row(const TextScreen& text, int row) {
  for (int col = 0; col < kTextCols; ++col) {
    const Cell& c = text.at(row, col);
    const bool no_glyph = c.ch == 0 || c.ch == ' ' || c.ch == 0xFF;
    if (!no_glyph || (c.attr >> 4) != 0) return false;
  }
  return true;
}

// The first of `rows` rows shown of the 25: all that hold something where they fit, as
// far down as keeps the cursor's row too (blank rows above give way first), else the rows
// that end at the cursor's.
int first_shown_row(const TextScreen& text, int rows) {
  const int last_first = kTextRows - rows;
  const int cursor = text.cursor_row;
  const int by_cursor = std::clamp(cursor - rows + 1, 0, last_first);
  int top = 0;
  while (top < kTextRows && blank_row(text, top)) ++top;
  int bottom = kTextRows - 1;
  while (bottom > top && blank_row(text, bottom)) --bottom;
  if (top == kTextRows || bottom - top + 1 > rows) return by_cursor;
  const int lowest = std::max(0, bottom - rows + 1);  // every written row still shown
  const int highest = std::min(top, last_first);
  const int with_cursor = std::min(highest, cursor);
  return with_cursor >= std::max(lowest, cursor - rows + 1) ? with_cursor : highest;
}

// The rows the notice takes, wrapped at the terminal's width.
int notice_rows(TermSize size) {
  const int width = std::max(1, size.cols);
  const int needed = (static_cast<int>(kTooSmallNotice.size()) + width - 1) / width;
  return std::min(needed, size.rows);
}

}  // namespace

void capture(const Pc& pc, MachineView& view) {
  view.mode = pc.mode;
  view.text = pc.text;
  view.colours = colours_of(pc.dac);
  if (pc.mode == kModeVga256) {
    view.pixels.assign(pc.video_memory.begin(), pc.video_memory.begin() + kScreenBytes);
  } else {
    view.pixels.clear();
  }
}

bool text_fits(TermSize size) {
  return size.cols >= kTextCols && size.rows >= kFewestTextRows;
}

bool shows_notice(std::uint8_t mode, TermSize size) {
  return mode != kModeVga256 && !text_fits(size);
}

TextPlacement place_text(const TextScreen& text, TermSize size) {
  TextPlacement p;
  p.left = std::max(0, (size.cols - kTextCols) / 2);
  if (size.rows >= kTextRows) {
    p.top = (size.rows - kTextRows) / 2;
    return p;
  }
  p.rows = size.rows;
  p.first_row = first_shown_row(text, size.rows);
  return p;
}

Presenter::Presenter(ColourDepth text_depth, GraphicsMode graphics, PaletteOutput palette,
                     bool asks, bool answers, Charset charset)
    : own_text_colours_(text_sets_colour_table(text_depth, graphics, palette.proven)),
      depth_(own_text_colours_ ? ColourDepth::Colour256 : text_depth),
      graphics_(graphics),
      colouring_(cell_graphics(text_depth)),
      palette_output_(std::move(palette)),
      asks_(asks),
      by_clock_(!answers),
      pixel_renderer_(make_pixel_renderer(graphics)),
      charset_(std::move(charset)) {}

GraphicsMode Presenter::cell_mode() const {
  return is_pixel_mode(graphics_) ? colouring_ : graphics_;
}

Presenter::Screen Presenter::screen_of(const MachineView& view) {
  if (shows_notice(view.mode, view.size)) return Screen::Notice;
  return view.mode == kModeVga256 ? Screen::Graphics : Screen::Text;
}

bool Presenter::picture_changed(const MachineView& view, bool full) const {
  return full || view.pixels != pixels_ ||
         (graphics_ != GraphicsMode::Palette && view.colours != picture_colours_);
}

std::optional<std::uint64_t> Presenter::held_back(const MachineView& view, bool full,
                                                  std::uint64_t now_ms) const {
  if (full) return std::nullopt;
  const bool changed = graphics_ == GraphicsMode::Palette
                           ? view.pixels != pixels_ || !palette_ || view.colours != *palette_
                           : picture_changed(view, false);
  if (!changed) return std::nullopt;
  if (answer_due_ms_ && now_ms < *answer_due_ms_) return answer_due_ms_;
  if (now_ms < next_graphics_ms_) return next_graphics_ms_;
  return std::nullopt;
}

Presenter::Frame Presenter::present(const MachineView& view, std::uint64_t now_ms) {
  const Screen next = screen_of(view);
  const TextPlacement placement =
      next == Screen::Text ? place_text(view.text, view.size) : TextPlacement{};
  const bool full = std::exchange(redraw_, false) || shown_ != next || view.size != size_ ||
                    placement != placement_;
  Frame frame;
  if (answer_due_ms_ && now_ms >= *answer_due_ms_) missed_answer();
  if (next == Screen::Graphics) {
    frame.retry_at_ms = held_back(view, full, now_ms);
    if (frame.retry_at_ms) return frame;
  }
  std::string& out = frame.bytes;
  if (full) begin(out, next, view);
  placement_ = placement;
  switch (next) {
    case Screen::Text:
      text(out, view, full);
      break;
    case Screen::Notice:
      if (full) notice(out, view.size);
      break;
    case Screen::Graphics:
      graphics(out, view, full, now_ms);
      break;
  }
  shown_ = next;
  size_ = view.size;
  return frame;
}

void Presenter::missed_answer() {
  answer_due_ms_.reset();
  // A colour-table update not taken within the limit was slow, whatever its answer does
  // later: a terminal that slow is flooded by the clock unless its pictures go coloured.
  palette_update_took(true);
  if (++missed_answers_ >= kMissedAnswersInARow) by_clock_ = true;
}

void Presenter::palette_update_took(bool slow) {
  if (awaited_ != Sent::ColoursOnly || graphics_ != GraphicsMode::Palette) return;
  slow_palettes_ = slow ? slow_palettes_ + 1 : 0;
  if (slow_palettes_ == kSlowPalettesInARow) {
    graphics_ = colouring_;
    redraw_ = true;
  }
}

void Presenter::answered(std::uint64_t now_ms) {
  missed_answers_ = 0;
  if (std::exchange(by_clock_, false)) return;  // it answers after all: paced by answers
  if (!answer_due_ms_) return;
  answer_due_ms_.reset();
  const std::uint64_t took = now_ms > frame_sent_ms_ ? now_ms - frame_sent_ms_ : 0;
  next_graphics_ms_ =
      std::max(next_graphics_ms_, awaited_ == Sent::PixelImage ? now_ms : now_ms + took);
  palette_update_took(took > kSlowPaletteMs);
}

void Presenter::sent(std::string& out, std::uint64_t now_ms, std::uint64_t interval_ms, Sent what) {
  // By the clock every kind of frame comes at the VGA's rate: a terminal that says nothing
  // holds the writer back only as its pty fills.
  next_graphics_ms_ = now_ms + (by_clock_ ? kPaletteIntervalMs : interval_ms);
  if (!asks_) return;
  if (by_clock_) {
    // Asked now and then, and not waited for: an answer ends the pacing by the clock.
    if (now_ms < next_ask_ms_) return;
    next_ask_ms_ = now_ms + kClockPacedAskMs;
    out += kDeviceAttributesRequest;
    return;
  }
  answer_due_ms_ = now_ms + kAnswerLimitMs;
  frame_sent_ms_ = now_ms;
  awaited_ = what;
  out += kDeviceAttributesRequest;
}

void Presenter::notice(std::string& out, TermSize size) {
  const auto width = static_cast<std::size_t>(std::max(1, size.cols));
  for (int row = 0; row < notice_rows(size); ++row) {
    append_cursor_to(out, row, 0);
    out += kTooSmallNotice.substr(static_cast<std::size_t>(row) * width, width);
  }
}

std::optional<int> Presenter::last_drawn_row() const {
  if (shown_ == Screen::Graphics) {
    if (const std::optional<PixelPlacement> pixels = pixel_placement(size_)) {
      return pixels->top + pixels->rows - 1;
    }
    const PictureArea area = fit_picture(size_.cols, size_.rows);
    return area.top + area.rows - 1;
  }
  for (int row = placement_.first_row + placement_.rows - 1; row >= placement_.first_row; --row) {
    if (!blank_row(text_, row)) return placement_.top + row - placement_.first_row;
  }
  return std::nullopt;
}

std::string Presenter::leave() const {
  if (!shown_) return {};
  std::string out(kSgrReset);
  if (shown_ == Screen::Notice) {
    for (int row = 0; row < notice_rows(size_); ++row) {
      append_cursor_to(out, row, 0);
      out += kEraseLine;
    }
    append_cursor_to(out, 0, 0);
    return out;
  }
  const std::optional<int> last = last_drawn_row();
  if (!last) {
    append_cursor_to(out, placement_.top, 0);
    return out;
  }
  append_cursor_to(out, *last, 0);
  // A line feed, not a move: below the terminal's last line it scrolls, as a shell's would.
  out += kLineFeed;
  return out;
}

void Presenter::forget() {
  shown_.reset();
  palette_.reset();
  answer_due_ms_.reset();
  text_colours_set_ = false;
  cursor_hidden_ = false;
}

std::string Presenter::undo() const {
  std::string out;
  if (*palette_output_.changed) out += palette_output_.restore;
  if (cursor_hidden_) out += kShowCursor;
  if (pixel_renderer_) out += pixel_renderer_->undo();
  return out;
}

void Presenter::restore_table(std::string& out) {
  if (!palette_) return;
  out += palette_output_.restore;
  palette_.reset();
  // Our text entries went with it; they are set again where text needs them.
  text_colours_set_ = false;
  *palette_output_.changed = false;
}

void Presenter::begin(std::string& out, Screen next, const MachineView& view) {
  if (pixel_renderer_) out += pixel_renderer_->remove();
  if (shown_ == Screen::Graphics && next != Screen::Graphics) {
    restore_table(out);
    out += kShowCursor;
    cursor_hidden_ = false;
  }
  if (next == Screen::Graphics && !cursor_hidden_) {
    out += kHideCursor;
    hid_cursor_ = cursor_hidden_ = true;
  }
  out += kSgrReset;
  // Around the screen is the VGA's border: black in text, DAC colour 0 (the overscan
  // colour) in mode 13h. The erase fills with the background colour.
  if (next == Screen::Text) {
    out += kCsi;
    append_text_colour(out, 0, true, depth_);
    out.push_back('m');
  } else if (next == Screen::Graphics) {
    const ColourCode border = graphics_ == GraphicsMode::Palette
                                  ? indexed_codes()[0]
                                  : colour_codes(view.colours, cell_mode())[0];
    out += kCsi;
    out.append(border.bg.data(), border.bg_length);
    out.push_back('m');
  }
  out += kClearScreen;
}

void Presenter::text(std::string& out, const MachineView& view, bool full) {
  if (own_text_colours_ && !text_colours_set_) {
    out += text_colour_table(palette_output_.syntax);
    text_colours_set_ = true;
    *palette_output_.changed = true;
  }
  out += render_text(full ? nullptr : &text_, view.text, depth_, placement_, charset_);
  text_ = view.text;
}

void Presenter::graphics(std::string& out, const MachineView& view, bool full,
                         std::uint64_t now_ms) {
  const bool redraw = picture_changed(view, full);
  if (const std::optional<PixelPlacement> placement = pixel_placement(view.size)) {
    if (redraw) pixel_picture(out, view, *placement, now_ms);
    pixels_ = view.pixels;
    return;
  }
  // Its pixels may be gone by the time the picture fits again.
  if (pixel_renderer_) pixel_renderer_->drop();
  const PictureArea area = fit_picture(view.size.cols, view.size.rows);
  if (graphics_ == GraphicsMode::Palette) {
    // The colours go first so the picture never shows in the previous table.
    const std::string colours =
        render_palette(palette_ ? &*palette_ : nullptr, view.colours, palette_output_.syntax);
    out += colours;
    palette_ = view.colours;
    *palette_output_.changed = true;
    text_colours_set_ = false;  // the DAC's colours replaced ours
    if (redraw) {
      out += render_picture(view.pixels.data(), area, indexed_codes(), charset_.is_utf8());
    }
    if (!colours.empty()) {
      sent(out, now_ms, kPaletteIntervalMs, redraw ? Sent::Picture : Sent::ColoursOnly);
    }
  } else if (redraw) {
    restore_table(out);  // palette mode proved too slow
    out += render_picture(view.pixels.data(), area, colour_codes(view.colours, cell_mode()),
                          charset_.is_utf8());
    picture_colours_ = view.colours;
    sent(out, now_ms, kPictureIntervalMs, Sent::Picture);
  }
  pixels_ = view.pixels;
}

std::optional<PixelPlacement> Presenter::pixel_placement(TermSize size) const {
  if (!pixel_renderer_ || !size.cell) return std::nullopt;
  return place_pixels(size.cols, size.rows, *size.cell);
}

void Presenter::pixel_picture(std::string& out, const MachineView& view,
                              const PixelPlacement& placement, std::uint64_t now_ms) {
  // A roll changes only the colours: the encoded pixels stay.
  if (pixel_renderer_->encoded_at() != placement || view.pixels != pixels_) {
    pixel_renderer_->encode(view.pixels.data(), placement);
  }
  out += pixel_renderer_->render(view.colours);
  picture_colours_ = view.colours;
  sent(out, now_ms, kPaletteIntervalMs, Sent::PixelImage);
}

}  // namespace terminal

#pragma once
// Keeps what the terminal shows and turns the next machine state into the bytes that
// bring it there: changed text cells (with the 16 text colours set in the colour table
// where that is how text gets exact colours), OSC 4 for changed colours in palette mode,
// whole pictures at most 30 times a second in the colouring modes. Pure: the clock comes in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/capabilities.h"
#include "platform/terminal/graphics_render.h"
#include "platform/video.h"

struct Pc;

namespace terminal {

inline constexpr std::string_view kTooSmallNotice =
    "Terminal too small: 80x25 needed, please enlarge the window";
// At most 30 pictures a second: 30 intervals of this fit in one second.
inline constexpr std::uint64_t kPictureIntervalMs = 34;

struct TermSize {
  int cols = kTextCols;
  int rows = kTextRows;
  bool operator==(const TermSize&) const = default;
};

// The machine as a frame shows it, and the terminal's size at that moment.
struct MachineView {
  std::uint8_t mode = kModeText;
  TextScreen text;
  Colours colours{};
  std::vector<std::uint8_t> pixels;  // the 320x200 screen in mode 13h, else empty
  TermSize size;
};
void capture(const Pc& pc, MachineView& view);

class Presenter {
 public:
  Presenter(ColourDepth text_depth, GraphicsMode graphics);

  struct Frame {
    std::string bytes;
    std::optional<std::uint64_t> retry_at_ms;  // a picture held back by the frame rate
  };
  Frame present(const MachineView& view, std::uint64_t now_ms);

  // Changes to the terminal that need undoing at exit.
  bool has_hidden_cursor() const { return hid_cursor_; }
  bool has_set_palette() const { return set_palette_; }

 private:
  enum class Screen { Text, Notice, Graphics };

  static Screen screen_of(const MachineView& view);
  bool picture_changed(const MachineView& view, bool full) const;
  void begin(std::string& out, Screen next);
  void text(std::string& out, const MachineView& view, bool full);
  void graphics(std::string& out, const MachineView& view, bool full, std::uint64_t now_ms);

  bool own_text_colours_;  // text draws with entries we set to the VGA colours
  ColourDepth depth_;      // of the text cells
  GraphicsMode graphics_;
  std::optional<Screen> shown_;
  TermSize size_;
  TextScreen text_;
  std::vector<std::uint8_t> pixels_;
  std::optional<Colours> palette_;  // the terminal's colour table as we set it
  bool text_colours_set_ = false;   // the table holds our 16 text entries
  Colours picture_colours_{};       // the colours the last coloured picture used
  std::uint64_t next_picture_ms_ = 0;
  bool hid_cursor_ = false;
  bool set_palette_ = false;
};

}  // namespace terminal

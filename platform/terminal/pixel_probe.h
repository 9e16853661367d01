#pragma once
// Whether the terminal shows pixels, and how big its cells are, from its replies to
// queries sent at start-up before the palette probe's DA1 request. Every terminal answers
// DA1, so a reply that has not come before it will not come.
//
// - sixel: the DA1 reply lists attribute 4. A terminal reporting fewer than 256 colour
//   registers after being asked for 256 (XTSMGRAPHICS) cannot show the DAC; one that does
//   not answer is taken at its DA1 word.
// - kitty: a query (a=q) of a 1x1 image sent as we send pictures (an indexed PNG) answered OK;
//   an error reply means no pixels.
// - sizes: text area (CSI 14 t -> CSI 4 ; h ; w t), cell (CSI 16 t -> CSI 6 ; h ; w t),
//   and the pixel fields of TIOCGWINSZ, which some terminals fill with their borders.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/control_sequences.h"
#include "platform/terminal/pixel_layout.h"

namespace terminal {

inline constexpr std::uint32_t kKittyQueryId = 0x51560000;
inline constexpr int kSixelRegistersNeeded = 256;

// The queries, to be followed by the DA1 request.
const std::string& pixel_probe_queries();

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct PixelReplies {
  bool done = false;                    // the DA1 reply has come
  bool sixel = false;                   // DA1 lists attribute 4
  bool kitty = false;                   // our query answered OK before DA1
  std::optional<int> colour_registers;  // the last number XTSMGRAPHICS reported
  std::optional<PixelSize> text_area;   // CSI 4 ; h ; w t
  std::optional<CellSize> cell;         // CSI 6 ; h ; w t
};

// Feeds on the terminal's bytes in any pieces; bytes that are no reply (keys) are skipped.
class PixelProbe {
 public:
  void feed(std::string_view bytes);
  bool done() const { return replies_.done; }
  const PixelReplies& replies() const { return replies_; }

 private:
  void on_sequence(std::string_view sequence);

  std::string pending_;
  PixelReplies replies_;
};

// One reply each, the whole escape sequence; nothing when it is not that reply.
// DA1: CSI ? class ; attribute ... c -> the attributes after the class.
std::optional<std::vector<int>> parse_device_attributes(std::string_view sequence);

struct KittyReply {
  std::uint32_t id = 0;
  bool ok = false;
  std::string message;  // "OK" or the error, such as "EINVAL:..."
};
// ESC _ G i=<id> ; <message> ESC \ .
std::optional<KittyReply> parse_kitty_reply(std::string_view sequence);

struct WindowReport {
  int kind = 0;  // 4: text area in pixels, 6: cell in pixels, 8: text area in cells
  int height = 0, width = 0;
};
// CSI kind ; height ; width t.
std::optional<WindowReport> parse_window_report(std::string_view sequence);

// XTSMGRAPHICS: request CSI ? item ; action ; value S, reply CSI ? item ; status ; value... S.
inline constexpr int kGraphicsColourRegisters = 1;
struct GraphicsAttributes {
  int item = 0;
  int status = 0;  // 0 success, 1 unknown item, 2 unknown action, 3 failure
  std::vector<int> values;
};
std::optional<GraphicsAttributes> parse_graphics_attributes(std::string_view sequence);

// The cell size: the terminal's own report, else a pixel size over the cell counts
// (CSI 14 t, then TIOCGWINSZ); nothing when no size is known.
struct WindowSize {
  int cols = 0, rows = 0;
  int xpixel = 0, ypixel = 0;  // TIOCGWINSZ, 0 where the terminal leaves them empty
};
std::optional<CellSize> cell_size(const PixelReplies& replies, const WindowSize& window);
// The cell after a resize (a font change gives another): from the pixel fields where, at
// the start, they gave the cell the terminal reported; else the cell of the start.
std::optional<CellSize> cell_after_resize(const std::optional<CellSize>& start,
                                          const WindowSize& at_start, const WindowSize& now);

enum class PixelProtocol { None, Sixel, Kitty };
// `setting` is the --graphics value: "sixel" or "kitty" forces one, "auto" takes what the
// replies offer, kitty before sixel; anything else draws no pixels.
PixelProtocol choose_pixel_protocol(std::string_view setting, const PixelReplies& replies);

}  // namespace terminal

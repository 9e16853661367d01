#pragma once
// Whether the terminal shows pixels, and how big its cells are, from its replies to
// queries sent at start-up in rounds, each ended by a DA1 request: every terminal answers
// DA1, so a reply that has not come before it will not come.
//
// - The first round asks the window reports and, where strings may be sent, the kitty
//   query; its DA1 reply says whether the terminal has sixel (attribute 4).
// - kitty: a query (a=q) of a 1x1 image sent as we send pictures (an indexed PNG) answered
//   OK; an error reply means no pixels.
// - sixel, where DA1 lists it (or it is forced) and a cell size is known: a round reads the
//   number of colour registers (XTSMGRAPHICS); fewer than 256 gets a round that asks for
//   256, which sticks and is set back at the exit. An error reply to either, or fewer than
//   256 after the request, means no sixel; a terminal that answers neither read is taken at
//   its DA1 word. Asking only when needed leaves alone terminals that misbehave on a set
//   (foot 1.13 frees twice on the reset after an image).
// - sizes: text area (CSI 14 t -> CSI 4 ; h ; w t), cell (CSI 16 t -> CSI 6 ; h ; w t),
//   and the pixel fields of TIOCGWINSZ, which some terminals fill with their borders.
// - true colour, where asked: a 24-bit foreground is set and DECRQSS asks SGR back; only a
//   reply that carries the colour proves it (qterminal answers no DECRQSS, zutty an empty
//   one, a 256-colour terminal the nearest index).
//
// Strings (APC, DCS) are not sent through a multiplexer: tmux and GNU screen pass neither
// by default, and tmux takes an APC for the pane's title. Where only TERM names one (an
// SSH session inside it), the kitty query waits for a DA1 reply that lists sixel, which a
// multiplexer's own never does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/control_sequences.h"
#include "platform/terminal/pixel_layout.h"
#include "platform/vga.h"

namespace terminal {

inline constexpr std::uint32_t kKittyQueryId = 0x51560000;
inline constexpr int kSixelRegistersNeeded = 256;

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct WindowSize {
  int cols = 0, rows = 0;
  int xpixel = 0, ypixel = 0;  // TIOCGWINSZ, 0 where the terminal leaves them empty
};

struct PixelReplies {
  bool sixel = false;                   // DA1 lists attribute 4
  bool kitty = false;                   // our query answered OK
  std::optional<int> colour_registers;  // the last number XTSMGRAPHICS reported
  bool sixel_refused = false;           // an XTSMGRAPHICS error, or too few registers
  bool true_colour = false;             // SGR took a 24-bit colour and said so
  std::optional<PixelSize> text_area;   // CSI 4 ; h ; w t
  std::optional<CellSize> cell;         // CSI 6 ; h ; w t
  // The replies as they came, for the terminal's report.
  std::optional<std::string> attributes_reply;  // the first round's DA1
  std::optional<std::string> kitty_reply;       // our query's message: "OK" or the error
  std::optional<std::string> registers_reply;   // the last XTSMGRAPHICS
  std::optional<std::string> setting_reply;     // DECRQSS for SGR
};

struct PixelAsking {
  bool strings = true;              // APC and DCS queries reach the terminal
  bool strings_need_sixel = false;  // TERM names a multiplexer: see above
  bool sixel_forced = false;        // --graphics=sixel
  bool true_colour = false;         // ask whether SGR takes 24-bit colour
  WindowSize window;                // TIOCGWINSZ at the start
};

// The rounds of queries and the replies to them, fed the terminal's bytes in any pieces;
// bytes that are no reply (keys) are skipped.
class PixelProbe {
 public:
  explicit PixelProbe(const PixelAsking& asking);

  // The queries of the next round, to be followed by a DA1 request; nothing once the
  // replies so far settle everything. The first round is always there.
  std::optional<std::string> next_round();
  // The round asks for 256 colour registers: what it changes needs setting back.
  bool sets_registers() const { return round_ == Round::SetRegisters; }
  void feed(std::string_view bytes);
  // The round's DA1 reply has come: its replies are all in.
  bool answered() const { return answered_; }
  const PixelReplies& replies() const { return replies_; }

 private:
  // Start: sizes and kitty. Second, after a DA1 reply: the register count, the kitty query
  // held back for a DA1 that lists sixel, the true-colour test. Then the request for 256.
  enum class Round { None, Start, Second, SetRegisters, Over };

  bool registers_owed() const;
  bool true_colour_owed() const;
  Round round_after() const;
  std::string queries_of(Round round) const;
  void on_sequence(std::string_view sequence);
  void on_registers(int status, std::optional<int> count);

  PixelAsking asking_;
  Round round_ = Round::None;
  bool kitty_asked_ = false;
  bool answered_ = false;
  bool registers_answered_ = false;  // in this round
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

// DECRQSS's reply for SGR: whether it carries the 24-bit foreground `colour`.
bool setting_carries_colour(std::string_view sequence, Rgb8 colour);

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

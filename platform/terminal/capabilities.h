#pragma once
// What the terminal can show, from the environment and from its answers; the host facts
// come in as parameters so detection is testable.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/pixel_probe.h"
#include "platform/terminal/terminal_input_parser.h"
#include "platform/vga.h"

namespace terminal {

// Colour8: SGR 30-37 and 40-47 only, bright text through bold.
enum class ColourDepth { TrueColour, Colour256, Colour16, Colour8 };
// How mode 13h is drawn: by redefining the terminal's colour table, by colouring cells, or
// in pixels (sixel, kitty graphics), which fall back to coloured cells where the picture
// does not fit. Colour16 and Colour8 colour cells with the nearest VGA text colours.
enum class GraphicsMode { Palette, TrueColour, Colour256, Colour16, Colour8, Sixel, Kitty };
// How a colour is written in OSC 4: "#rrggbb" where the terminal proved it takes that,
// else the older "rgb:rr/gg/bb".
enum class ColourSyntax { Hash, Rgb };

// The words --colors and --graphics take, which the terminal's report prints too.
std::string_view depth_name(ColourDepth depth);
std::string_view graphics_name(GraphicsMode graphics);
std::optional<ColourDepth> depth_named(std::string_view name);
std::optional<GraphicsMode> graphics_named(std::string_view name);

struct HostFacts {
  std::string term;              // TERM
  std::string colorterm;         // COLORTERM
  bool in_tmux = false;          // TMUX is set
  bool in_screen = false;        // STY is set: GNU screen
  int terminfo_colours = 0;      // TERM's entry's `colors`, 0 where unknown
  bool terminfo_direct = false;  // and its `RGB` or `Tc`
};

// TERM says a multiplexer is in between (tmux*, screen*), as over SSH from inside one,
// where TMUX and STY do not reach.
bool names_multiplexer(std::string_view term);

// `setting`: the depth named on the command line; none: detected, from COLORTERM, TERM and
// its terminfo entry. A terminal that answered no colour-table query (`table_answered`) is
// taken at its entry's word where that says 8 colours: bright through bold.
ColourDepth choose_colour_depth(std::optional<ColourDepth> setting, const HostFacts& host,
                                bool table_answered = true);
// The same choice with what made it, in a few words.
struct ColourChoice {
  ColourDepth depth = ColourDepth::Colour16;
  std::string_view reason;
};
ColourChoice choose_colours(std::optional<ColourDepth> setting, const HostFacts& host,
                            bool table_answered = true);
// The cells mode 13h falls back to in `depth`.
GraphicsMode cell_graphics(ColourDepth depth);

// "rgb:r/g/b" with one to four hex digits a component, as 8 bits a component.
std::optional<Rgb8> parse_colour_reply(std::string_view colour);

// A colour-table entry as the terminal had it before we changed anything.
struct SavedColour {
  unsigned index = 0;
  std::string colour;  // as the terminal wrote it
  bool operator==(const SavedColour&) const = default;
};
using SavedColours = std::vector<SavedColour>;

// A slow terminal (kitty under load) answers after 100 ms; the DA1 reply ends the wait
// sooner where answers come fast.
inline constexpr auto kProbeLimit = std::chrono::milliseconds(500);
// tmux answers a query only for entries 0..7 that the pane has set.
inline constexpr unsigned kProbeEntry = 1;

// Proves that the terminal applies colour-table changes, in rounds that each end with a
// DA1 request (every terminal answers DA1 after the rest): first every entry the program
// may change is read (where the terminal answers), then the probe entry is set in the rgb:
// syntax and read back, and only if that worked, in the short syntax. Rounds, because
// alacritty answers a query with the colour the entry has once it has read all its input;
// rgb: first, because konsole stores a "#rrggbb" (and reads it back) but never draws with
// it, and ignores rgb:. tmux replies without an index: a read-back is matched by value.
class PaletteProbe {
 public:
  // `save_table`: read every entry first (not in tmux, which cannot answer for them);
  // `save_defaults`: the default colours too (not in GNU screen, which answers DA1 itself at
  // once but passes their queries on, so the outer terminal's answers would come after it
  // and read as typed keys).
  PaletteProbe(bool save_table, bool save_defaults);

  bool finished() const { return stage_ == Stage::Finished; }
  // Counts up as rounds end.
  unsigned round() const { return static_cast<unsigned>(stage_); }
  // The next round's bytes, and the colour queries in them.
  std::string request() const;
  unsigned queries() const;
  void on_input(const TerminalInput& input);

  // The syntax the read-back proved; none if nothing read back.
  std::optional<ColourSyntax> proven() const { return proven_; }
  // The entries read before the first change, in index order.
  SavedColours saved() const;

 private:
  enum class Stage { Save, Rgb, Hash, Finished };
  void next_stage();

  Stage stage_;
  bool save_defaults_;
  std::vector<std::optional<std::string>> saved_;
  std::optional<ColourSyntax> proven_;
};

// What undoes every colour-table change: OSC 104 first, then each saved entry set back
// (mlterm ignores OSC 104 alone).
std::string colour_table_restore(const SavedColours& saved);
// The probe entry back as it was.
std::string probe_entry_restore(const SavedColours& saved);

// Whether the probe is worth sending: where the colour table may be set (a mode left to
// detection, or palette mode asked for).
bool palette_probe_needed(std::optional<GraphicsMode> setting);
// Whether to ask for pixel support and the cell size: where pixels may be drawn.
bool pixel_probe_needed(std::optional<GraphicsMode> setting);
bool is_pixel_mode(GraphicsMode graphics);

// `setting`: the mode named on the command line; none: `pixels` where the probe found a
// protocol and the picture fits, else palette mode where the probe proved it, and in
// tmux, which applies OSC 4 itself to what it shows, even when the read-back fails; else
// from the depth.
GraphicsMode choose_graphics(std::optional<GraphicsMode> setting, const HostFacts& host,
                             bool proven, ColourDepth depth,
                             PixelProtocol pixels = PixelProtocol::None);
struct GraphicsChoice {
  GraphicsMode graphics = GraphicsMode::Colour16;
  std::string_view reason;
};
GraphicsChoice choose_graphics_mode(std::optional<GraphicsMode> setting, const HostFacts& host,
                                    bool proven, ColourDepth depth, PixelProtocol pixels);

// Whether text mode sets 16 entries of the colour table to the exact VGA colours and draws
// with them: where the table can be set and cells cannot carry RGB. The pixel modes leave
// the table alone: there it takes `table_proven`, the probe's proof that sets show.
bool text_sets_colour_table(ColourDepth depth, GraphicsMode graphics, bool table_proven = false);

}  // namespace terminal

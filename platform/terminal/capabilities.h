#pragma once
// What the terminal can show, from the environment and from its answers; the host facts
// come in as parameters so detection is testable.

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"

namespace terminal {

enum class ColourDepth { TrueColour, Colour256, Colour16 };
// How mode 13h is drawn: by redefining the terminal's colour table, or by colouring cells.
enum class GraphicsMode { Palette, TrueColour, Colour256 };

struct HostFacts {
  std::string term;       // TERM
  std::string colorterm;  // COLORTERM
  bool in_tmux = false;   // TMUX is set
};

// `setting`: the depth named on the command line; none: detected.
ColourDepth choose_colour_depth(std::optional<ColourDepth> setting, const HostFacts& host);

// An OSC 4 query of colour 16 followed by a DA1 request: every terminal answers DA1,
// so an OSC 4 answer before it means the colour table can be read and set.
inline constexpr std::string_view kPaletteProbe = "\x1b]4;16;?\x1b\\\x1b[c";

class PaletteProbe {
 public:
  void on_input(const TerminalInput& input);
  bool done() const { return done_; }
  bool supported() const { return supported_; }

 private:
  bool done_ = false;
  bool supported_ = false;
};

// Whether the probe is worth sending: only a mode left to detection asks, and tmux answers
// unreliably while it does apply OSC 4.
bool palette_probe_needed(std::optional<GraphicsMode> setting, const HostFacts& host);

// `setting`: the mode named on the command line; none: from the probe and the depth.
GraphicsMode choose_graphics(std::optional<GraphicsMode> setting, const HostFacts& host,
                             bool palette_answered, ColourDepth depth);

// Whether text mode sets 16 entries of the colour table to the exact VGA colours and draws
// with them: where the table can be set and cells cannot carry RGB.
bool text_sets_colour_table(ColourDepth depth, GraphicsMode graphics);

}  // namespace terminal

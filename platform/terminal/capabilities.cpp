#include "platform/terminal/capabilities.h"

namespace terminal {

ColourDepth choose_colour_depth(std::optional<ColourDepth> setting, const HostFacts& host) {
  if (setting) return *setting;
  if (host.colorterm == "truecolor" || host.colorterm == "24bit") return ColourDepth::TrueColour;
  const std::string_view term = host.term;
  if (term.ends_with("-direct")) return ColourDepth::TrueColour;
  if (term.find("256color") != std::string_view::npos) return ColourDepth::Colour256;
  return ColourDepth::Colour16;
}

void PaletteProbe::on_input(const TerminalInput& input) {
  if (done_) return;
  if (input.kind == TerminalInput::Kind::PaletteReply) supported_ = true;
  if (input.kind == TerminalInput::Kind::DeviceAttributes) done_ = true;
}

bool palette_probe_needed(std::optional<GraphicsMode> setting, const HostFacts& host) {
  return !setting && !host.in_tmux;
}

GraphicsMode choose_graphics(std::optional<GraphicsMode> setting, const HostFacts& host,
                             bool palette_answered, ColourDepth depth) {
  if (setting) return *setting;
  if (host.in_tmux || palette_answered) return GraphicsMode::Palette;
  return depth == ColourDepth::TrueColour ? GraphicsMode::TrueColour : GraphicsMode::Colour256;
}

bool text_sets_colour_table(ColourDepth depth, GraphicsMode graphics) {
  return graphics == GraphicsMode::Palette && depth != ColourDepth::TrueColour;
}

}  // namespace terminal

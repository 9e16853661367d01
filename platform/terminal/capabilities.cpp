#include "platform/terminal/capabilities.h"

namespace terminal {

ColorDepth choose_color_depth(std::optional<ColorDepth> setting, const HostFacts& host) {
  if (setting) return *setting;
  if (host.colorterm == "truecolor" || host.colorterm == "24bit") return ColorDepth::TrueColor;
  const std::string_view term = host.term;
  if (term.ends_with("-direct")) return ColorDepth::TrueColor;
  if (term.find("256color") != std::string_view::npos) return ColorDepth::Color256;
  return ColorDepth::Color16;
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
                             bool palette_answered, ColorDepth depth) {
  if (setting) return *setting;
  if (host.in_tmux || palette_answered) return GraphicsMode::Palette;
  return depth == ColorDepth::TrueColor ? GraphicsMode::TrueColor : GraphicsMode::Color256;
}

bool text_sets_colour_table(ColorDepth depth, GraphicsMode graphics) {
  return graphics == GraphicsMode::Palette && depth != ColorDepth::TrueColor;
}

}  // namespace terminal

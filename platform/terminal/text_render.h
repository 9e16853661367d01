#pragma once
// Text mode 3 as terminal output: the 80x25 cells at the top left, code page 437 glyphs
// in UTF-8, the 16 VGA colours in the terminal's depth, attribute bit 7 as a bright
// background. Pure: the bytes that bring a terminal showing `previous` to `current`.

#include <string>

#include "platform/terminal/capabilities.h"
#include "platform/video.h"

namespace terminal {

// `previous` null: the terminal shows nothing of ours yet, draw every cell.
std::string render_text(const TextScreen* previous, const TextScreen& current, ColourDepth depth);

}  // namespace terminal

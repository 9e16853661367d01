#pragma once
// Text mode 3 as terminal output: the 80x25 cells (or 24 of their rows) at a place of the
// terminal, code page 437 glyphs in the terminal's character set, the 16 VGA colours in the
// terminal's depth, attribute bit 7 as a bright background. Pure: the bytes that bring a terminal
// showing `previous` to `current`.

#include <string>

#include "platform/terminal/capabilities.h"
#include "platform/terminal/charset.h"
#include "platform/video.h"

namespace terminal {

// Where the text screen shows: its rows first_row .. first_row + rows - 1, the first at
// the terminal's row `top`, column 0 at `left`.
struct TextPlacement {
  int top = 0, left = 0;
  int first_row = 0, rows = kTextRows;
  bool operator==(const TextPlacement&) const = default;
};

// `previous` null: the terminal shows nothing of ours yet, draw every cell. Glyphs of the
// DEC special graphics set are switched in and out within the frame.
std::string render_text(const TextScreen* previous, const TextScreen& current, ColourDepth depth,
                        const TextPlacement& place = {}, const Charset& charset = Charset::utf8());

}  // namespace terminal

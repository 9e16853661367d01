/*
 * Builds the bytes that bring the terminal from one text screen to the next. Each differing cell
 * passes through the same steps: cursor, attribute and character set, each sent only where it
 * changes, then the glyph. That tracked state is local and starts afresh in every call, so a frame
 * relies on nothing an earlier one left.
 */
#include "platform/terminal/text_render.h"

#include <algorithm>

#include "platform/terminal/escape_codes.h"

namespace terminal {
namespace {

// The leading 0 resets everything, so nothing of the last attribute lingers. Attribute 0x1E gives
// text colour 14 on background 1.
void append_attribute(std::string& out, std::uint8_t attr, ColourDepth depth) {
  out += kCsi;
  out += "0;";
  append_text_colour(out, attr & 15, false, depth);
  out.push_back(';');
  append_text_colour(out, attr >> 4, true, depth);  // bit 7: bright background
  out.push_back('m');
}

}  // namespace

std::string render_text(const TextScreen* previous, const TextScreen& current, ColourDepth depth,
                        const TextPlacement& place, const Charset& charset) {
  std::string out;
  bool line_drawing = false;         // G0 is the DEC special graphics set
  int attr_shown = -1;               // unknown at the start of every frame
  int next_row = -1, next_col = -1;  // where the terminal's cursor stands after our last glyph
  const int last_row = place.first_row + place.rows - 1;
  for (int row = place.first_row; row <= last_row; ++row) {
    for (int col = 0; col < kTextCols; ++col) {
      const Cell& cell = current.at(row, col);
      // Cells are compared without regard to `place`; after a move of the placement, `previous`
      // must be null.
      if (previous != nullptr && previous->at(row, col) == cell) continue;
      if (row != next_row || col != next_col) {
        append_cursor_to(out, place.top + row - place.first_row, place.left + col);
      }
      if (cell.attr != attr_shown) {
        append_attribute(out, cell.attr, depth);
        attr_shown = cell.attr;
      }
      const Glyph& glyph = charset.glyph(cell.ch);
      if (glyph.line_drawing != line_drawing) {
        out += glyph.line_drawing ? kLineDrawingOn : kLineDrawingOff;
        line_drawing = glyph.line_drawing;
      }
      out += glyph.bytes;
      // After the last column the cursor waits to wrap; place it again explicitly.
      next_row = col + 1 < kTextCols ? row : -1;
      next_col = col + 1;
    }
  }
  if (line_drawing) out += kLineDrawingOff;
  const bool cursor_moved = previous == nullptr || previous->cursor_row != current.cursor_row ||
                            previous->cursor_col != current.cursor_col;
  // Drawn cells move the terminal's cursor, so only an empty frame may skip placing it.
  if (out.empty() && !cursor_moved) return out;
  // With first_row 1, cursor row 0 shows at row 1. The clamp needs rows to be at least 1.
  const int cursor_row = std::clamp<int>(current.cursor_row, place.first_row, last_row);
  append_cursor_to(out, place.top + cursor_row - place.first_row,
                   place.left + std::min<int>(current.cursor_col, kTextCols - 1));
  return out;
}

}  // namespace terminal

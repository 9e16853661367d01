/*
 * Builds the JSON text of a machine's state by appending to one string, field after field.
 * dump_json writes the scalar fields itself and hands each grid of cells to rows_field, which
 * calls back for one quoted row at a time from glyph_row or hex_row. Each field but the last ends
 * with its own comma, so the frame has to stay at the end or gain one.
 */
#include "platform/headless/dump.h"

#include "platform/base64.h"
#include "platform/cp437.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/safe_text.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

const char* state_name(RunState state) {
  switch (state) {
    case RunState::Exited:
      return "exited";
    case RunState::Waiting:
      return "waiting";
    case RunState::Settled:
      return "settled";
  }
  // Reached only by a value outside the enumerators; every path has to return a string.
  return "exited";
}

// A row of glyphs as a JSON string. The code page maps no byte to a control character, so
// only the quote and the backslash need escaping.
std::string glyph_row(const TextScreen& text, int row) {
  std::string out = "\"";
  for (int col = 0; col < kTextCols; ++col) {
    const std::uint8_t ch = text.at(row, col).ch;
    if (ch == '"' || ch == '\\') out += '\\';
    out += cp437_to_utf8(ch);
  }
  return out + "\"";
}

// Two digits a cell with no separator, high nibble first: 0x1F gives 1F, so column n starts at
// digit 2n.
template <typename ByteOf>
std::string hex_row(const TextScreen& text, int row, ByteOf byte_of) {
  std::string out = "\"";
  for (int col = 0; col < kTextCols; ++col) {
    const std::uint8_t b = byte_of(text.at(row, col));
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out + "\"";
}

template <typename RowFn>
void rows_field(std::string& out, const char* name, RowFn row_fn) {
  out += "  \"";
  out += name;
  out += "\": [\n";
  for (int row = 0; row < kTextRows; ++row) {
    // JSON allows no comma after the last element, so the last row gets only the newline.
    out += "    " + row_fn(row) + (row + 1 < kTextRows ? ",\n" : "\n");
  }
  out += "  ],\n";
}

void dac_field(std::string& out, const Dac& dac) {
  out += "  \"dac\": [";
  for (int i = 0; i < 256; ++i) {
    const DacEntry e = dac.shown(i);
    out += (i ? ", [" : "[") + std::to_string(e.r) + ", " + std::to_string(e.g) + ", " +
           std::to_string(e.b) + "]";
  }
  out += "],\n";
}

}  // namespace

std::string dump_json(const Pc& pc, const RunOutcome& outcome, std::uint64_t clock_ms) {
  const TextScreen& text = pc.text;
  std::string out = "{\n";
  out += "  \"state\": \"" + std::string(state_name(outcome.state)) + "\",\n";
  // A run without an exit code gives null, which keeps it apart from an exit with code 0.
  out += "  \"exit_code\": " +
         (outcome.exit_code ? std::to_string(*outcome.exit_code) : std::string("null")) + ",\n";
  out += "  \"clock_ms\": " + std::to_string(clock_ms) + ",\n";
  out += "  \"mode\": " + std::to_string(pc.mode) + ",\n";
  out += "  \"cursor\": [" + std::to_string(text.cursor_row) + ", " +
         std::to_string(text.cursor_col) + "],\n";
  rows_field(out, "text", [&](int row) { return glyph_row(text, row); });
  rows_field(out, "chars",
             [&](int row) { return hex_row(text, row, [](Cell c) { return c.ch; }); });
  rows_field(out, "attr",
             [&](int row) { return hex_row(text, row, [](Cell c) { return c.attr; }); });
  dac_field(out, pc.dac);
  out += "  \"frame\": \"" + base64_encode(pc.video_memory) + "\"\n}\n";
  return out;
}

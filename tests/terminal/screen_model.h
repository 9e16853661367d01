#pragma once
// A small terminal for the tests: parses what the frontend writes (cursor moves, SGR,
// erase, private modes, OSC 0/2/4/104, BEL, UTF-8) into cells, and answers the queries a
// terminal would.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga.h"

struct ModelColour {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = 0;
  Rgb8 rgb{};
  bool operator==(const ModelColour&) const = default;
  static ModelColour indexed(int i) { return {Kind::Indexed, i, {}}; }
  static ModelColour of(Rgb8 c) { return {Kind::Rgb, 0, c}; }
};

struct ModelCell {
  char32_t glyph = U' ';
  ModelColour fg, bg;
  bool operator==(const ModelCell&) const = default;
};

class ScreenModel {
 public:
  ScreenModel(int cols, int rows) { resize(cols, rows); }

  void resize(int cols, int rows);
  void feed(std::string_view bytes);
  // What the terminal would answer to the queries seen so far; taken once.
  std::string take_answers();
  void answer_palette_queries(bool on) { answers_palette_ = on; }

  const ModelCell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * cols_ + col)];
  }
  std::u32string row_text(int row) const;
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }

  // Counters over everything fed so far.
  struct Counts {
    std::size_t glyphs = 0;        // cells written
    std::size_t palette_sets = 0;  // OSC 4 sequences that set colours
    std::size_t palette_entries = 0;
    std::size_t palette_resets = 0;  // OSC 104
    std::size_t bells = 0;
    std::size_t size_requests = 0;  // CSI 8;rows;cols t
    std::size_t raw_controls = 0;   // C0 bytes other than ESC and BEL written to the screen
  };
  const Counts& counts() const { return counts_; }
  void reset_counts() { counts_ = {}; }
  // The colour table as OSC 4 left it.
  const std::map<int, Rgb8>& palette() const { return palette_; }
  // The window title as OSC 0 or 2 last set it; empty when none did.
  const std::string& title() const { return title_; }
  // What a colour looks like: RGB as given, an index as OSC 4 left it or else as the
  // standard 256-colour table has it; nothing for the default and 0..15, which the
  // theme decides.
  std::optional<Rgb8> rgb_of(const ModelColour& colour) const;

 private:
  enum class State { Ground, Escape, Csi, Osc, OscEscape, Utf8 };

  void ground(std::uint8_t byte);
  void csi(std::string_view params, char final_byte);
  void sgr(std::string_view params);
  void osc(std::string_view body);
  void put(char32_t glyph);

  int cols_ = 0, rows_ = 0;
  std::vector<ModelCell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  ModelColour fg_, bg_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  bool answers_palette_ = true;
  std::map<int, Rgb8> palette_;
  std::string title_;
  std::string answers_;
  Counts counts_;

  State state_ = State::Ground;
  std::string sequence_;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
};

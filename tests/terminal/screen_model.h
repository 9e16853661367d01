#pragma once
// A small terminal for the tests: parses what the frontend writes (cursor moves, line feeds
// and carriage returns, SGR, erase, private modes, OSC 0/2/4/104, BEL, UTF-8) into cells, and
// answers the queries a terminal would: a colour query with what was last set, in the ways real
// terminals differ (ModelTerminal). It has one screen: the alternate one is only a flag, so what a
// program leaves is what a terminal without an alternate screen keeps.

#include <array>
#include <cstdint>
#include <functional>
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
  bool bold = false;  // an 8-colour terminal's bright text
  bool operator==(const ModelCell&) const = default;
};

// How the colour table answers, after the real terminals.
struct ModelTerminal {
  bool answers_queries = true;           // OSC 4 "?"
  bool applies_sets = true;              // konsole answers, but never draws with a set
  bool first_colour_only = false;        // st applies the first colour of an OSC 4
  bool index_less_replies = false;       // tmux: "Esc ] 4 ; rgb:..." for entries 0..7 it was given
  std::string reply_end = "\x1b\\";      // rxvt-unicode ends with a lone Esc
  bool resets_on_104 = true;             // mlterm ignores OSC 104
  bool reads_back_unshown_hash = false;  // konsole: a "#rrggbb" set is only read back
  std::string device_attributes = "\x1b[?62;22c";  // DA1's answer
  std::string cell_report = "";                    // CSI 16 t's answer, none: silent
  int colour_registers = 0;  // XTSMGRAPHICS: the count at start, reset to; 0: never answers
  // What a broken or hostile terminal sends in place of its colour reply number n (from 0);
  // none: the reply itself.
  std::function<std::string(int n, const std::string& reply)> colour_reply_as = nullptr;

  static ModelTerminal xterm() { return {}; }
  static ModelTerminal silent() { return {false, true, false, false, "\x1b\\"}; }
  // Answers no query at all, DA1 neither (dvtm, emacs' term, a serial console).
  static ModelTerminal mute() {
    ModelTerminal t = silent();
    t.device_attributes.clear();
    return t;
  }
  static ModelTerminal konsole() { return {true, false, false, false, "\x1b\\", true, true}; }
  static ModelTerminal st() { return {true, true, true, false, "\x1b\\"}; }
  static ModelTerminal urxvt() { return {true, true, false, false, "\x1b"}; }
  static ModelTerminal tmux() { return {true, true, false, true, "\x1b\\"}; }
  static ModelTerminal mlterm() { return {true, true, false, false, "\x1b\\", false}; }
  // A sixel terminal (DA1 lists 4) with cells of `width` x `height` pixels.
  static ModelTerminal sixel(int width, int height) {
    ModelTerminal t;
    t.device_attributes = "\x1b[?62;4;22c";
    t.cell_report = "\x1b[6;" + std::to_string(height) + ";" + std::to_string(width) + "t";
    t.colour_registers = 1024;  // as mlterm
    return t;
  }
};

class ScreenModel {
 public:
  ScreenModel(int cols, int rows);

  void resize(int cols, int rows);
  void feed(std::string_view bytes);
  // What the terminal would answer to the queries seen so far; taken once.
  std::string take_answers();
  void behave_as(const ModelTerminal& terminal) {
    terminal_ = terminal;
    registers_ = terminal.colour_registers;
  }
  // Colour register counts set by XTSMGRAPHICS requests (action 3) and resets (action 2).
  const std::vector<int>& register_changes() const { return register_changes_; }

  const ModelCell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * cols_ + col)];
  }
  std::u32string row_text(int row) const;
  // Whether a row shows no glyph, whatever its colours.
  bool blank_row(int row) const;
  // The first row showing `text`, -1 where none does.
  int row_with(std::u32string_view text) const;
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The attributes the next glyph gets: a blank cell of them.
  ModelCell pen() const { return ModelCell{U' ', fg_, bg_, bold_}; }
  bool alt_screen() const { return alt_screen_; }

  // Counters over everything fed so far.
  struct Counts {
    std::size_t glyphs = 0;        // cells written
    std::size_t palette_sets = 0;  // OSC 4 sequences that set colours
    std::size_t palette_entries = 0;
    std::size_t palette_resets = 0;   // OSC 104
    std::size_t palette_queries = 0;  // OSC 4 "?"
    std::size_t palette_updates = 0;  // runs of OSC 4 sets with nothing else between
    std::map<int, std::size_t> sets_of_entry;
    std::size_t bells = 0;
    std::size_t size_requests = 0;  // CSI 8;rows;cols t
    std::size_t raw_controls = 0;   // C0 bytes other than ESC, BEL, CR and LF written
    std::size_t line_ends = 0;      // CR and LF
  };
  const Counts& counts() const { return counts_; }
  void reset_counts() { counts_ = {}; }
  // The entries OSC 4 set since the last OSC 104, as they are now.
  const std::map<int, Rgb8>& palette() const { return palette_; }
  // The window title as OSC 0 or 2 last set it; empty when none did.
  const std::string& title() const { return title_; }
  // The whole colour table, and whether it is as it was at the start.
  const std::array<Rgb8, 256>& table() const { return table_; }
  bool table_as_at_start() const { return table_ == defaults_; }
  // What the table starts as: xterm's 16 colours, the cube and the grey ramp.
  static std::array<Rgb8, 256> default_table();
  // What a colour looks like: RGB as given, an index as OSC 4 left it or else as the
  // standard 256-colour table has it; nothing for the default and 0..15, which the
  // theme decides.
  std::optional<Rgb8> rgb_of(const ModelColour& colour) const;

 private:
  enum class State { Ground, Escape, Csi, Osc, OscEscape, Utf8, Designate };

  void ground(std::uint8_t byte);
  void csi(std::string_view params, char final_byte);
  void sgr(std::string_view params);
  void colour_registers(const std::vector<int>& n);  // an XTSMGRAPHICS request for item 1
  void osc(std::string_view body);
  void set_colours(std::string_view body);
  void reset_colours(std::string_view list);
  void answer_query(int index);
  void put(char32_t glyph);
  void line_feed();
  void erase_line(int how);

  int cols_ = 0, rows_ = 0;
  std::vector<ModelCell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  ModelColour fg_, bg_;
  bool bold_ = false;
  bool line_drawing_ = false;  // G0 is the DEC special graphics set
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  ModelTerminal terminal_;
  int registers_ = 0;
  int colour_replies_ = 0;  // sent so far
  std::vector<int> register_changes_;
  std::map<int, Rgb8> palette_;
  std::string title_;
  std::array<Rgb8, 256> defaults_ = default_table();
  std::array<Rgb8, 256> table_ = defaults_;
  std::map<int, Rgb8> read_back_only_;  // konsole's stored, never shown colours
  std::string answers_;
  Counts counts_;

  bool in_set_run_ = false;
  State state_ = State::Ground;
  std::string sequence_;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
};

// Where a program leaves a terminal without an alternate screen: what keeps the shell's next
// line from starting at column 1 of a line without glyphs right below the last row drawn on
// (in glyphs or colours), in the terminal's own attributes; empty when nothing does.
std::string fresh_line_fault(const ScreenModel& m);

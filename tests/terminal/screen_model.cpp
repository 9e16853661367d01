/*
 * Runs terminal output through a byte-at-a-time state machine and keeps the resulting cells,
 * colours and counters for inspection. feed() gathers escape strings in sequence_ and hands
 * finished ones to csi() or osc(), while plain text goes through ground() to put(), which writes a
 * cell with the current pen. Replies to queries pile up in answers_ until the caller takes them.
 * The settings in terminal_ decide which colour queries are answered and which colour changes take
 * effect. table_ holds the current colour of all 256 entries and palette_ just the applied sets,
 * so the two must change together.
 */
#include "screen_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The result has at least one element, which is why callers read n[0] unchecked. An omitted number
// reads as 0: "" gives {0} and "1;;3" gives {1, 0, 3}. Characters that are neither digits nor
// separators are skipped.
std::vector<int> numbers(std::string_view text) {
  std::vector<int> out(1, 0);
  for (char c : text) {
    if (c == ';' || c == ':') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

// "#rrggbb", or "rgb:r/g/b" with one to four hex digits a component.
std::optional<Rgb8> parse_colour(std::string_view colour_text) {
  const auto hex = [](std::string_view digits) -> std::optional<std::uint8_t> {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    char* end = nullptr;
    const std::string text(digits);
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    // strtoul stops at the first character it can't use, so a component such as "1g" is refused
    // here instead of being read as 1.
    if (end != text.c_str() + text.size()) return std::nullopt;
    const unsigned long most = (1ul << (4 * digits.size())) - 1;
    // Scales by the largest value of that many digits, rounding to nearest: "8" has most = 15 and
    // gives (2040 + 7) / 15 = 136, the same as "88".
    return static_cast<std::uint8_t>((v * 255 + most / 2) / most);
  };
  std::string_view parts[3];
  if (colour_text.size() == 7 && colour_text[0] == '#') {
    parts[0] = colour_text.substr(1, 2);
    parts[1] = colour_text.substr(3, 2);
    parts[2] = colour_text.substr(5, 2);
  } else if (colour_text.starts_with("rgb:")) {
    colour_text.remove_prefix(4);
    for (std::string_view& part : parts) {
      // Without a further slash the part runs to the end and the rest becomes empty, so
      // "rgb:ff/80" leaves the third part empty and hex() rejects the whole colour.
      const std::size_t slash = std::min(colour_text.find('/'), colour_text.size());
      part = colour_text.substr(0, slash);
      colour_text.remove_prefix(std::min(slash + 1, colour_text.size()));
    }
  } else {
    return std::nullopt;
  }
  const auto r = hex(parts[0]), g = hex(parts[1]), b = hex(parts[2]);
  if (!r || !g || !b) return std::nullopt;
  return Rgb8{*r, *g, *b};
}

// Widens a byte to four hex digits by writing it twice: 205 becomes "cdcd", which parse_colour()
// scales back to exactly 205.
void append_hex16(std::string& out, std::uint8_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 2; ++i) {
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
}

// xterm's 6x6x6 cube from 16 and its grey ramp from 232.
Rgb8 standard_256(int index) {
  if (index >= 232) {
    // Runs from 8 at index 232 to 238 at index 255.
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  // The six levels are 0, 95, 135, 175, 215 and 255; the first step is larger than the others,
  // hence the separate case for 0.
  const auto level = [](int step) { return static_cast<std::uint8_t>(step ? 55 + 40 * step : 0); };
  const int i = index - 16;
  // Red is the most significant base-6 digit: index 208 gives i = 192, digits 5, 2, 0 and so {255,
  // 135, 0}. Indexes below 16 must not get here.
  return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

}  // namespace

std::array<Rgb8, 256> ScreenModel::default_table() {
  static constexpr std::array<Rgb8, 16> kXterm16 = {{
      {0, 0, 0},
      {205, 0, 0},
      {0, 205, 0},
      {205, 205, 0},
      {0, 0, 238},
      {205, 0, 205},
      {0, 205, 205},
      {229, 229, 229},
      {127, 127, 127},
      {255, 0, 0},
      {0, 255, 0},
      {255, 255, 0},
      {92, 92, 255},
      {255, 0, 255},
      {0, 255, 255},
      {255, 255, 255},
  }};
  std::array<Rgb8, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[static_cast<std::size_t>(i)] = i < 16 ? kXterm16[i] : standard_256(i);
  return t;
}

ScreenModel::ScreenModel(int cols, int rows) {
  resize(cols, rows);
}

std::optional<Rgb8> ScreenModel::rgb_of(const ModelColour& colour) const {
  switch (colour.kind) {
    case ModelColour::Kind::Rgb:
      return colour.rgb;
    case ModelColour::Kind::Indexed:
      // table_ has a colour for 0..15 too, but it counts as known only once an applied set has put
      // the index in palette_.
      if (palette_.count(colour.index) || colour.index >= 16) {
        return table_[static_cast<std::size_t>(colour.index)];
      }
      return std::nullopt;
    case ModelColour::Kind::Default:
      break;
  }
  return std::nullopt;
}

// Blanks all cells even when the size stays the same, which the tests use to forget what was
// shown. Both sizes must be at least 1, or the cursor would be clamped to -1. Pen, palette and
// counters are kept.
void ScreenModel::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  cells_.assign(static_cast<std::size_t>(cols * rows), ModelCell{});
  row_ = std::min(row_, rows - 1);
  col_ = std::min(col_, cols - 1);
}

std::string ScreenModel::take_answers() {
  return std::exchange(answers_, {});
}

// One character a cell, trailing spaces included, so a position in the string is a column.
std::u32string ScreenModel::row_text(int row) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) s.push_back(at(row, c).glyph);
  return s;
}

bool ScreenModel::blank_row(int row) const {
  return row_text(row).find_first_not_of(U' ') == std::u32string::npos;
}

// Rows are searched one by one, so text that wrapped onto the next row is not found.
int ScreenModel::row_with(std::u32string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (row_text(row).find(text) != std::u32string::npos) return row;
  }
  return -1;
}

// The parser state lives in members, so a sequence or a UTF-8 character may be split between two
// calls.
void ScreenModel::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    // Osc is left out because there an Esc may be the first half of the string's terminator; its
    // own case below deals with it.
    if (byte == 0x1B && (state_ == State::Csi || state_ == State::Utf8)) {
      state_ = State::Escape;  // Esc cuts a sequence short, as in a real terminal
      continue;
    }
    switch (state_) {
      case State::Ground:
        ground(byte);
        break;
      case State::Escape:
        sequence_.clear();
        // Escapes other than the CSI, OSC and "(" introducers are dropped after this one byte.
        state_ = byte == '[' ? State::Csi : byte == ']' ? State::Osc : State::Ground;
        if (byte == '(') state_ = State::Designate;
        break;
      case State::Designate:
        // "0" selects line drawing and any other set, such as "B" for ASCII, turns it off.
        line_drawing_ = byte == '0';
        state_ = State::Ground;
        break;
      case State::Csi:
        // Bytes in this range end a CSI; parameters such as digits, ";" and "?" lie below it and
        // are collected.
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          csi(sequence_, static_cast<char>(byte));
        } else {
          sequence_.push_back(static_cast<char>(byte));
        }
        break;
      case State::Osc:
        if (byte == 0x07 || byte == 0x1B) {
          state_ = byte == 0x1B ? State::OscEscape : State::Ground;
          // Acts on the string at the Esc already, without waiting for the backslash, so a string
          // ended by a lone Esc takes effect too.
          osc(sequence_);
        } else {
          sequence_.push_back(static_cast<char>(byte));
        }
        break;
      case State::OscEscape:
        // ST ends the string; any other byte begins a new escape sequence.
        state_ = byte == '\\' ? State::Ground : State::Escape;
        // The Esc was consumed as the string's end, so this byte is fed again as the one after an
        // Esc: "[" then opens a CSI. The recursion is one level deep, as the state is now Escape.
        if (state_ == State::Escape) feed(std::string_view(&ch, 1));
        break;
      case State::Utf8:
        code_point_ = (code_point_ << 6) | (byte & 0x3F);
        if (--utf8_left_ == 0) {
          state_ = State::Ground;
          put(code_point_);
        }
        break;
    }
  }
}

void ScreenModel::ground(std::uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::Escape;
  } else if (byte == 0x07) {
    ++counts_.bells;
  } else if (byte == '\n' || byte == '\r') {
    ++counts_.line_ends;
    // Without this, a line end after a full row would be followed by a second move down at the
    // next glyph.
    wrap_pending_ = false;
    if (byte == '\n') {
      line_feed();
    } else {
      // A line feed keeps the column and a carriage return keeps the row, so a new line from its
      // first column takes both, counted as two line ends.
      col_ = 0;
    }
  } else if (byte < 0x20 || byte == 0x7F) {
    // Tab and backspace land here as well: they are counted but don't move the cursor.
    ++counts_.raw_controls;
  } else if (byte < 0x80) {
    put(byte);
  } else {
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // Keeps the lead byte's payload bits: C3 leaves one byte to come and the mask 1F, giving 3; A9
    // then makes 3 << 6 | 29 hex = E9, "é".
    code_point_ = byte & (0x3F >> utf8_left_);
    state_ = State::Utf8;
  }
}

void ScreenModel::put(char32_t glyph) {
  // The DEC special graphics set's lines, as the terminal draws them.
  static constexpr std::u32string_view kLines = U"┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│";
  // The table covers "j" to "x" without gaps: "q" is offset 7, the horizontal line.
  if (line_drawing_ && glyph >= U'j' && glyph <= U'x') glyph = kLines[glyph - U'j'];
  in_set_run_ = false;
  // The wrap waits for the next glyph, so filling the last column leaves the cursor on it and a
  // cursor move or line end can still cancel the wrap.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    row_ = std::min(row_ + 1, rows_ - 1);
  }
  cells_[static_cast<std::size_t>(row_ * cols_ + col_)] = ModelCell{glyph, fg_, bg_, bold_};
  ++counts_.glyphs;
  if (col_ + 1 < cols_) {
    ++col_;
  } else {
    wrap_pending_ = true;
  }
}

void ScreenModel::line_feed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // The bottom line: everything scrolls up, the new line in the current background.
  const auto width = static_cast<std::ptrdiff_t>(cols_);
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source.
  std::copy(cells_.begin() + width, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width, cells_.end(), ModelCell{U' ', fg_, bg_, false});
}

void ScreenModel::erase_line(int how) {
  const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(row_ * cols_);
  // 0 erases from the cursor to the end, 1 from the start through the cursor's own cell, anything
  // else the whole row. With the cursor at column index 10 of 80, 0 clears 10..79 and 1 clears
  // 0..10.
  const auto from = how == 0 ? row + col_ : row;
  const auto to = how == 1 ? row + col_ + 1 : row + cols_;
  std::fill(from, to, ModelCell{U' ', fg_, bg_, false});
}

void ScreenModel::csi(std::string_view params, char final_byte) {
  // The CSI that ends a run of colour sets (xterm's repaint) belongs to the run.
  if (final_byte != 'm' || !params.empty()) in_set_run_ = false;
  const bool private_mode = !params.empty() && params.front() == '?';
  const std::vector<int> n = numbers(private_mode ? params.substr(1) : params);
  switch (final_byte) {
    case 'H':
      // Parameters count from 1, and a missing or zero one means 1. On 80 columns "5;90H" goes to
      // row index 4, column index 79.
      row_ = std::clamp(std::max(n[0], 1) - 1, 0, rows_ - 1);
      col_ = std::clamp((n.size() > 1 ? std::max(n[1], 1) : 1) - 1, 0, cols_ - 1);
      wrap_pending_ = false;
      break;
    case 'K':
      erase_line(n[0]);
      break;
    case 'J':
      if (n[0] == 2) std::fill(cells_.begin(), cells_.end(), ModelCell{U' ', fg_, bg_, false});
      break;
    case 'm':
      sgr(params);
      break;
    case 'h':
    case 'l':
      if (private_mode && n[0] == 1049) alt_screen_ = final_byte == 'h';
      if (private_mode && n[0] == 25) cursor_visible_ = final_byte == 'h';
      break;
    case 't':
      // Just counted: the grid changes size through resize() alone.
      if (n[0] == 8) ++counts_.size_requests;
      if (n[0] == 16) answers_ += terminal_.cell_report;
      break;
    case 'S':
      if (private_mode && n[0] == 1) colour_registers(n);
      break;
    case 'c':
      answers_ += terminal_.device_attributes;
      break;
    default:
      break;
  }
}

void ScreenModel::colour_registers(const std::vector<int>& n) {
  if (terminal_.colour_registers == 0) return;
  const int action = n.size() > 1 ? n[1] : 0;
  // Action 2 restores the terminal's own count, 3 takes the value given; other actions, or 3
  // without a value, merely report. With 1024 registers, "?1;3;256S" stores 256 and answers
  // "?1;0;256S".
  if (action == 2 || (action == 3 && n.size() > 2)) {
    registers_ = action == 2 ? terminal_.colour_registers : n[2];
    register_changes_.push_back(registers_);
  }
  answers_ += "\x1b[?1;0;" + std::to_string(registers_) + "S";
}

void ScreenModel::sgr(std::string_view params) {
  const std::vector<int> n = numbers(params);
  // Extended colours consume their arguments by advancing i: in "38;5;208;1" the 5 and 208 belong
  // to the foreground and the 1 is then read as bold. Empty parameters arrive as a single 0, a
  // full reset.
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int p = n[i];
    if (p == 0) {
      fg_ = bg_ = {};
      bold_ = false;
    } else if (p == 1 || p == 22) {
      bold_ = p == 1;
    } else if ((p == 38 || p == 48) && i + 1 < n.size()) {
      ModelColour& target = p == 38 ? fg_ : bg_;
      if (n[i + 1] == 5 && i + 2 < n.size()) {
        target = ModelColour::indexed(n[i + 2]);
        i += 2;
      } else if (n[i + 1] == 2 && i + 4 < n.size()) {
        target = ModelColour::of({static_cast<std::uint8_t>(n[i + 2]),
                                  static_cast<std::uint8_t>(n[i + 3]),
                                  static_cast<std::uint8_t>(n[i + 4])});
        i += 4;
      }
    } else if (p >= 30 && p <= 37) {
      fg_ = ModelColour::indexed(p - 30);
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the first eight: 94 becomes index 12.
      fg_ = ModelColour::indexed(p - 90 + 8);
    } else if (p >= 40 && p <= 47) {
      bg_ = ModelColour::indexed(p - 40);
    } else if (p >= 100 && p <= 107) {
      bg_ = ModelColour::indexed(p - 100 + 8);
    }
  }
}

void ScreenModel::osc(std::string_view body) {
  if (body.starts_with("0;") || body.starts_with("2;")) {
    title_ = std::string(body.substr(2));
    return;
  }
  if (body == "104" || body.starts_with("104;")) {
    ++counts_.palette_resets;
    // Skips "104;" or, for a bare "104", the whole body, leaving an empty list that resets
    // everything. The count above rises even when the terminal ignores the request.
    reset_colours(body.substr(std::min<std::size_t>(4, body.size())));
  } else if (body.starts_with("4;")) {
    set_colours(body.substr(2));
  }
}

void ScreenModel::reset_colours(std::string_view list) {
  if (!terminal_.applies_sets || !terminal_.resets_on_104) return;
  if (list.empty()) {
    palette_.clear();
    table_ = defaults_;
    return;
  }
  for (int index : numbers(list)) {
    if (index < 0 || index > 255) continue;
    palette_.erase(index);
    table_[static_cast<std::size_t>(index)] = defaults_[static_cast<std::size_t>(index)];
  }
}

// index;colour pairs, a colour "?" asking for the entry.
void ScreenModel::set_colours(std::string_view body) {
  // counted makes a sequence of several pairs count as one set; first tracks the pair that a
  // first_colour_only terminal applies.
  bool counted = false, first = true;
  while (!body.empty()) {
    const std::size_t semi = body.find(';');
    if (semi == std::string_view::npos) return;
    const int index = std::atoi(std::string(body.substr(0, semi)).c_str());
    body.remove_prefix(semi + 1);
    const std::size_t end = std::min(body.find(';'), body.size());
    const std::string_view colour_text = body.substr(0, end);
    body.remove_prefix(std::min(end + 1, body.size()));
    if (index < 0 || index > 255) continue;
    if (colour_text == "?") {
      ++counts_.palette_queries;
      answer_query(index);
      continue;
    }
    if (!counted) ++counts_.palette_sets;
    // A set that directly follows another extends its run: two sequences of three pairs each give
    // 2 sets, 6 entries and 1 update. Colours that fail to parse are counted too.
    if (!counted && !std::exchange(in_set_run_, true)) ++counts_.palette_updates;
    counted = true;
    ++counts_.palette_entries;
    ++counts_.sets_of_entry[index];
    const std::optional<Rgb8> colour = parse_colour(colour_text);
    const bool applies = terminal_.applies_sets && (first || !terminal_.first_colour_only);
    // Used up by the first set even if its colour is unreadable; queries before it continue the
    // loop earlier and don't count.
    first = false;
    if (colour && terminal_.reads_back_unshown_hash && colour_text.starts_with("#")) {
      read_back_only_[index] = *colour;
    }
    if (!colour || !applies) continue;
    palette_[index] = *colour;
    table_[static_cast<std::size_t>(index)] = *colour;
  }
}

void ScreenModel::answer_query(int index) {
  if (!terminal_.answers_queries) return;
  // Such a terminal replies just for entries 0..7 that hold an applied set, and stays silent for
  // the rest.
  if (terminal_.index_less_replies && (index >= 8 || !palette_.count(index))) return;
  std::string reply = "\x1b]4;";
  if (!terminal_.index_less_replies) reply += std::to_string(index) + ";";
  const auto stored = read_back_only_.find(index);
  // A colour stored for read-back wins over the table, so the reply can differ from what is drawn.
  const Rgb8 c =
      stored != read_back_only_.end() ? stored->second : table_[static_cast<std::size_t>(index)];
  reply += "rgb:";
  append_hex16(reply, c.r);
  reply += '/';
  append_hex16(reply, c.g);
  reply += '/';
  append_hex16(reply, c.b);
  reply += terminal_.reply_end;
  // The number advances with each reply, replaced or not, so colour_reply_as can single out one of
  // them.
  const int n = colour_replies_++;
  answers_ += terminal_.colour_reply_as ? terminal_.colour_reply_as(n, reply) : reply;
}

std::string fresh_line_fault(const ScreenModel& m) {
  const int row = m.cursor_row();
  std::string fault;
  if (m.cursor_col() != 0) fault += "the cursor is at column " + std::to_string(m.cursor_col() + 1);
  if (!(m.pen() == ModelCell{})) fault += "; the attributes are not reset";
  for (int below = row; below < m.rows(); ++below) {
    if (!m.blank_row(below)) fault += "; row " + std::to_string(below + 1) + " is not blank";
  }
  const auto drawn = [&](int r) {
    for (int col = 0; col < m.cols(); ++col) {
      // A blank cell with a background counts as drawn; its foreground doesn't show and is
      // ignored.
      if (m.at(r, col).glyph != U' ' || !(m.at(r, col).bg == ModelColour{})) return true;
    }
    return false;
  };
  if (row > 0 && !drawn(row - 1)) {
    // The row checked has index row - 1, which counted from 1 is row itself.
    fault += "; nothing drawn on row " + std::to_string(row) + ", above the cursor's";
  }
  return fault;
}

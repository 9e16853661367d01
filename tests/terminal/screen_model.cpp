#include "screen_model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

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

int hex(std::string_view s) {
  return static_cast<int>(std::strtol(std::string(s).c_str(), nullptr, 16));
}

// xterm's 6x6x6 cube from 16 and its grey ramp from 232.
Rgb8 standard_256(int index) {
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const auto level = [](int step) { return static_cast<std::uint8_t>(step ? 55 + 40 * step : 0); };
  const int i = index - 16;
  return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

}  // namespace

std::optional<Rgb8> ScreenModel::rgb_of(const ModelColour& colour) const {
  switch (colour.kind) {
    case ModelColour::Kind::Rgb:
      return colour.rgb;
    case ModelColour::Kind::Indexed:
      if (const auto set = palette_.find(colour.index); set != palette_.end()) return set->second;
      if (colour.index >= 16) return standard_256(colour.index);
      return std::nullopt;
    case ModelColour::Kind::Default:
      break;
  }
  return std::nullopt;
}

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

std::u32string ScreenModel::row_text(int row) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) s.push_back(at(row, c).glyph);
  return s;
}

void ScreenModel::feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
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
        state_ = byte == '[' ? State::Csi : byte == ']' ? State::Osc : State::Ground;
        break;
      case State::Csi:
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
          osc(sequence_);
        } else {
          sequence_.push_back(static_cast<char>(byte));
        }
        break;
      case State::OscEscape:
        // ST ends the string; any other byte begins a new escape sequence.
        state_ = byte == '\\' ? State::Ground : State::Escape;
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
  } else if (byte < 0x20 || byte == 0x7F) {
    ++counts_.raw_controls;
  } else if (byte < 0x80) {
    put(byte);
  } else {
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    code_point_ = byte & (0x3F >> utf8_left_);
    state_ = State::Utf8;
  }
}

void ScreenModel::put(char32_t glyph) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    row_ = std::min(row_ + 1, rows_ - 1);
  }
  cells_[static_cast<std::size_t>(row_ * cols_ + col_)] = ModelCell{glyph, fg_, bg_};
  ++counts_.glyphs;
  if (col_ + 1 < cols_) {
    ++col_;
  } else {
    wrap_pending_ = true;
  }
}

void ScreenModel::csi(std::string_view params, char final_byte) {
  const bool private_mode = !params.empty() && params.front() == '?';
  const std::vector<int> n = numbers(private_mode ? params.substr(1) : params);
  switch (final_byte) {
    case 'H':
      row_ = std::clamp(std::max(n[0], 1) - 1, 0, rows_ - 1);
      col_ = std::clamp((n.size() > 1 ? std::max(n[1], 1) : 1) - 1, 0, cols_ - 1);
      wrap_pending_ = false;
      break;
    case 'J':
      if (n[0] == 2) std::fill(cells_.begin(), cells_.end(), ModelCell{U' ', fg_, bg_});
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
      if (n[0] == 8) ++counts_.size_requests;
      break;
    case 'c':
      answers_ += "\x1b[?62;22c";
      break;
    default:
      break;
  }
}

void ScreenModel::sgr(std::string_view params) {
  const std::vector<int> n = numbers(params);
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int p = n[i];
    if (p == 0) {
      fg_ = bg_ = {};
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
  if (body == "104") {
    ++counts_.palette_resets;
    palette_.clear();
    return;
  }
  if (!body.starts_with("4;")) return;
  body.remove_prefix(2);
  if (body.ends_with(";?")) {
    if (answers_palette_) answers_ += "\x1b]4;16;rgb:0000/0000/8787\x1b\\";
    return;
  }
  ++counts_.palette_sets;
  // index;rgb:rr/gg/bb pairs
  while (!body.empty()) {
    const std::size_t semi = body.find(';');
    const int index = std::atoi(std::string(body.substr(0, semi)).c_str());
    body.remove_prefix(semi + 1);
    const std::size_t end = std::min(body.find(';'), body.size());
    const std::string_view rgb = body.substr(4, end - 4);  // after "rgb:"
    palette_[index] = {static_cast<std::uint8_t>(hex(rgb.substr(0, 2))),
                       static_cast<std::uint8_t>(hex(rgb.substr(3, 2))),
                       static_cast<std::uint8_t>(hex(rgb.substr(6, 2)))};
    ++counts_.palette_entries;
    body.remove_prefix(std::min(end + 1, body.size()));
  }
}

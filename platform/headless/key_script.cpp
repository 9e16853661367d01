// The --keys script: printable ASCII types itself; a backslash starts an escape. The
// script's clock starts at 0 and only \wN; moves it on.

#include "platform/headless/key_script.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/headless/headless_run.h"

namespace {

// The escapes that stand for one fixed key.
struct NamedKey {
  char name;
  Key key;
};
constexpr std::array<NamedKey, 6> kNamedKeys = {{
    {'r', kKeyEnter},
    {'e', kKeyEsc},
    {'b', kKeyBackspace},
    {'t', kKeyTab},
    {'\\', Key::character('\\', bios_scan::kBackslash)},
    {'k', Key::brk()},
}};
// As long as the settle time may be: a script's waits are virtual time run in seconds, and
// much more would keep a run going for minutes.
constexpr std::uint64_t kMaxKeyScriptMs = kMaxSettleMs;

// Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they are above
// 0x7E).
bool is_printable(char c) {
  return c >= 0x20 && c <= 0x7E;
}

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

class ScriptParser {
 public:
  explicit ScriptParser(std::string_view text) : text_(text) {}

  KeyScript parse() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\\') {
        escape();
      } else if (is_printable(c)) {
        add(Key::character(static_cast<std::uint8_t>(c),
                           us_scan_code(static_cast<std::uint8_t>(c))));
        ++pos_;
      } else {
        throw ScriptError{pos_, "a byte outside printable ASCII"};
      }
    }
    // A wait at the end counts too: `a\w300;` has its only key at 0 ms but ends at 300.
    script_.end_ms = now_;
    return script_;
  }

 private:
  void add(Key key) { script_.keys.push_back(ScriptedKey{now_, key}); }

  // pos_ is at the backslash; errors name it, where the faulty escape starts.
  void escape() {
    const std::size_t start = pos_;
    if (start + 1 >= text_.size()) throw ScriptError{start, "a backslash at the end"};
    const char kind = text_[start + 1];
    pos_ = start + 2;
    // The table is searched before the switch, so a name added to it must not be x, s or w, or it
    // would hide that escape.
    for (const NamedKey& named : kNamedKeys) {
      if (named.name == kind) return add(named.key);
    }
    switch (kind) {
      case 'x':
        // Typed by character code alone, so the scan code stays 0; `\s` is the reverse, a scan
        // code with character 0.
        return add(Key::character(hex_byte(start)));
      case 's':
        return add(Key::extended(hex_byte(start)));
      case 'w':
        now_ += wait_ms(start);
        return;
      default:
        throw ScriptError{start, "an unknown escape"};
    }
  }

  std::uint8_t hex_byte(std::size_t start) {
    const auto hi = pos_ < text_.size() ? hex_digit(text_[pos_]) : std::nullopt;
    const auto lo = pos_ + 1 < text_.size() ? hex_digit(text_[pos_ + 1]) : std::nullopt;
    if (!hi || !lo) throw ScriptError{start, "an escape without two hex digits"};
    pos_ += 2;
    // `1B` gives 1 << 4 | 11 = 27.
    return static_cast<std::uint8_t>(*hi << 4 | *lo);
  }

  static std::string longest_script() {
    return "a wait that goes past " + std::to_string(kMaxKeyScriptMs) +
           " ms (one day, the longest a script may run)";
  }

  std::uint64_t wait_ms(std::size_t start) {
    std::uint64_t ms = 0;
    const std::size_t digits_at = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      ms = ms * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      if (now_ + ms > kMaxKeyScriptMs) throw ScriptError{start, longest_script()};
      ++pos_;
    }
    if (pos_ == digits_at || pos_ >= text_.size() || text_[pos_] != ';') {
      throw ScriptError{start, "a wait that is not \\w, digits and ';'"};
    }
    ++pos_;
    return ms;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t now_ = 0;
  KeyScript script_;
};

}  // namespace

KeyScript parse_key_script(std::string_view script) {
  return ScriptParser(script).parse();
}

#include "platform/window/key_map.h"

#include <SDL_keyboard.h>

#include <array>

#include "platform/cp437.h"

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kTab = 9;

struct KeyEntry {
  SDL_Keycode sym;
  Key key;
};

// Keys that mean the same with or without Shift, Ctrl or NumLock.
constexpr std::array kFixedKeys{
    KeyEntry{SDLK_RETURN, Key::character(kEnter, 0x1C)},
    KeyEntry{SDLK_KP_ENTER, Key::character(kEnter, 0x1C)},
    KeyEntry{SDLK_ESCAPE, Key::character(kEsc, 0x01)},
    KeyEntry{SDLK_BACKSPACE, Key::character(kBackspace, 0x0E)},
    KeyEntry{SDLK_TAB, Key::character(kTab, 0x0F)},
    KeyEntry{SDLK_UP, Key::extended(0x48)},
    KeyEntry{SDLK_DOWN, Key::extended(0x50)},
    KeyEntry{SDLK_LEFT, Key::extended(0x4B)},
    KeyEntry{SDLK_RIGHT, Key::extended(0x4D)},
    KeyEntry{SDLK_HOME, Key::extended(0x47)},
    KeyEntry{SDLK_END, Key::extended(0x4F)},
    KeyEntry{SDLK_PAGEUP, Key::extended(0x49)},
    KeyEntry{SDLK_PAGEDOWN, Key::extended(0x51)},
    KeyEntry{SDLK_INSERT, Key::extended(0x52)},
    KeyEntry{SDLK_DELETE, Key::extended(0x53)},
    KeyEntry{SDLK_F1, Key::extended(0x3B)},
    KeyEntry{SDLK_F2, Key::extended(0x3C)},
    KeyEntry{SDLK_F3, Key::extended(0x3D)},
    KeyEntry{SDLK_F4, Key::extended(0x3E)},
    KeyEntry{SDLK_F5, Key::extended(0x3F)},
    KeyEntry{SDLK_F6, Key::extended(0x40)},
    KeyEntry{SDLK_F7, Key::extended(0x41)},
    KeyEntry{SDLK_F8, Key::extended(0x42)},
    KeyEntry{SDLK_F9, Key::extended(0x43)},
    KeyEntry{SDLK_F10, Key::extended(0x44)},
    KeyEntry{SDLK_F11, Key::extended(0x85)},
    KeyEntry{SDLK_F12, Key::extended(0x86)},
};

// The keypad's cursor block, which types digits instead while NumLock is on.
constexpr std::array kKeypadKeys{
    KeyEntry{SDLK_KP_8, Key::extended(0x48)}, KeyEntry{SDLK_KP_2, Key::extended(0x50)},
    KeyEntry{SDLK_KP_4, Key::extended(0x4B)}, KeyEntry{SDLK_KP_6, Key::extended(0x4D)},
    KeyEntry{SDLK_KP_7, Key::extended(0x47)}, KeyEntry{SDLK_KP_1, Key::extended(0x4F)},
    KeyEntry{SDLK_KP_9, Key::extended(0x49)}, KeyEntry{SDLK_KP_3, Key::extended(0x51)},
    KeyEntry{SDLK_KP_0, Key::extended(0x52)}, KeyEntry{SDLK_KP_PERIOD, Key::extended(0x53)},
};

template <std::size_t N>
std::optional<Key> find_key(const std::array<KeyEntry, N>& table, SDL_Keycode sym) {
  for (const KeyEntry& e : table) {
    if (e.sym == sym) return e.key;
  }
  return std::nullopt;
}

std::optional<Key> ctrl_key(SDL_Keycode sym) {
  if (sym == SDLK_PAUSE || sym == SDLK_BACKSLASH) return Key::brk();
  if (sym >= SDLK_a && sym <= SDLK_z) {
    return Key::character(static_cast<std::uint8_t>(sym - SDLK_a + 1));
  }
  return std::nullopt;
}

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes the sequence at `at`, or returns nothing when it is cut or malformed.
std::optional<char32_t> decode_at(std::string_view s, std::size_t at, std::size_t length) {
  if (length == 0 || at + length > s.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(s[at]);
  char32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // An overlong form would smuggle a control byte past the text input's own filter.
  static constexpr std::array<char32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length]) return std::nullopt;
  return cp;
}

}  // namespace

std::optional<Key> key_for_sdl(SDL_Keycode sym, std::uint16_t mod) {
  if (std::optional<Key> key = find_key(kFixedKeys, sym)) return key;
  if (!(mod & KMOD_NUM)) {
    if (std::optional<Key> key = find_key(kKeypadKeys, sym)) return key;
  }
  // Ctrl with Alt is AltGr on some hosts: that types text, not control characters.
  if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT)) return ctrl_key(sym);
  return std::nullopt;
}

std::vector<Key> keys_for_text(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(utf8[at]));
    const std::optional<char32_t> cp = decode_at(utf8, at, length);
    if (!cp) {
      ++at;  // skip the stray byte and resynchronise on the next lead byte
      continue;
    }
    at += length;
    const int byte = unicode_to_cp437(*cp);
    if (byte >= 0) keys.push_back(Key::character(static_cast<std::uint8_t>(byte)));
  }
  return keys;
}

bool is_fullscreen_toggle(SDL_Keycode sym, std::uint16_t mod) {
  return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT);
}

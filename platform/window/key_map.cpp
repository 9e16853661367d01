#include "platform/window/key_map.h"

#include <SDL_keyboard.h>

#include <array>

#include "platform/cp437.h"

namespace {

using namespace bios_scan;

struct KeyEntry {
  SDL_Keycode sym;
  Key key;
};

// Keys that mean the same with or without Shift, Ctrl or NumLock.
constexpr std::array kFixedKeys{
    KeyEntry{SDLK_RETURN, kKeyEnter},
    KeyEntry{SDLK_KP_ENTER, kKeyEnter},
    KeyEntry{SDLK_ESCAPE, kKeyEsc},
    KeyEntry{SDLK_BACKSPACE, kKeyBackspace},
    KeyEntry{SDLK_TAB, kKeyTab},
    KeyEntry{SDLK_UP, Key::extended(kUp)},
    KeyEntry{SDLK_DOWN, Key::extended(kDown)},
    KeyEntry{SDLK_LEFT, Key::extended(kLeft)},
    KeyEntry{SDLK_RIGHT, Key::extended(kRight)},
    KeyEntry{SDLK_HOME, Key::extended(kHome)},
    KeyEntry{SDLK_END, Key::extended(kEnd)},
    KeyEntry{SDLK_PAGEUP, Key::extended(kPgUp)},
    KeyEntry{SDLK_PAGEDOWN, Key::extended(kPgDn)},
    KeyEntry{SDLK_INSERT, Key::extended(kIns)},
    KeyEntry{SDLK_DELETE, Key::extended(kDel)},
    KeyEntry{SDLK_F1, Key::extended(kF1)},
    KeyEntry{SDLK_F2, Key::extended(kF1 + 1)},
    KeyEntry{SDLK_F3, Key::extended(kF1 + 2)},
    KeyEntry{SDLK_F4, Key::extended(kF1 + 3)},
    KeyEntry{SDLK_F5, Key::extended(kF1 + 4)},
    KeyEntry{SDLK_F6, Key::extended(kF1 + 5)},
    KeyEntry{SDLK_F7, Key::extended(kF1 + 6)},
    KeyEntry{SDLK_F8, Key::extended(kF1 + 7)},
    KeyEntry{SDLK_F9, Key::extended(kF1 + 8)},
    KeyEntry{SDLK_F10, Key::extended(kF1 + 9)},
    KeyEntry{SDLK_F11, Key::extended(kF11)},
    KeyEntry{SDLK_F12, Key::extended(kF12)},
};

// The keypad's cursor block, which types digits instead while NumLock is on.
constexpr std::array kKeypadKeys{
    KeyEntry{SDLK_KP_8, Key::extended(kUp)},   KeyEntry{SDLK_KP_2, Key::extended(kDown)},
    KeyEntry{SDLK_KP_4, Key::extended(kLeft)}, KeyEntry{SDLK_KP_6, Key::extended(kRight)},
    KeyEntry{SDLK_KP_7, Key::extended(kHome)}, KeyEntry{SDLK_KP_1, Key::extended(kEnd)},
    KeyEntry{SDLK_KP_9, Key::extended(kPgUp)}, KeyEntry{SDLK_KP_3, Key::extended(kPgDn)},
    KeyEntry{SDLK_KP_0, Key::extended(kIns)},  KeyEntry{SDLK_KP_PERIOD, Key::extended(kDel)},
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

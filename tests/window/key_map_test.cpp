// SDL key presses and text input as the BIOS keyboard reports them.

#include "platform/window/key_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// No key is expected for a press that arrives as text input instead, like a plain letter, or that
// means nothing alone, like Shift. If a letter gave a key here too, a caller taking both presses
// and text would get it twice.
TEST(KeyMap, KeyPressesMapToBiosKeys) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    std::uint16_t mod;
    std::optional<Key> key;
  };
  // F1 to F10 are numbered in a row, so F7 is 0x3B + 6 = 0x41 and F10 is 0x44, but F11 jumps to
  // 0x85. Ctrl with a letter gives its place in the alphabet, 26 for Z even with Caps Lock on.
  // Ctrl together with Alt must not, since AltGr can arrive as that pair: q would become 17
  // instead of its text.
  const Case cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, Key::character(13, 0x1C)},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, Key::character(13, 0x1C)},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, Key::character(27, 0x01)},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Key::character(8, 0x0E)},
      {"Tab", SDLK_TAB, KMOD_NONE, Key::character(9, 0x0F)},
      {"Up", SDLK_UP, KMOD_NONE, Key::extended(0x48)},
      {"Down", SDLK_DOWN, KMOD_NONE, Key::extended(0x50)},
      {"Left", SDLK_LEFT, KMOD_NONE, Key::extended(0x4B)},
      {"Right", SDLK_RIGHT, KMOD_NONE, Key::extended(0x4D)},
      {"Home", SDLK_HOME, KMOD_NONE, Key::extended(0x47)},
      {"End", SDLK_END, KMOD_NONE, Key::extended(0x4F)},
      {"PgUp", SDLK_PAGEUP, KMOD_NONE, Key::extended(0x49)},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, Key::extended(0x51)},
      {"Ins", SDLK_INSERT, KMOD_NONE, Key::extended(0x52)},
      {"Del", SDLK_DELETE, KMOD_NONE, Key::extended(0x53)},
      {"F1", SDLK_F1, KMOD_NONE, Key::extended(0x3B)},
      {"F7", SDLK_F7, KMOD_NONE, Key::extended(0x41)},
      {"F10", SDLK_F10, KMOD_NONE, Key::extended(0x44)},
      {"F11", SDLK_F11, KMOD_NONE, Key::extended(0x85)},
      {"F12", SDLK_F12, KMOD_NONE, Key::extended(0x86)},
      {"Shift+Up is still Up", SDLK_UP, KMOD_LSHIFT, Key::extended(0x48)},
      {"keypad 8 without NumLock", SDLK_KP_8, KMOD_NONE, Key::extended(0x48)},
      {"keypad 3 without NumLock", SDLK_KP_3, KMOD_NONE, Key::extended(0x51)},
      {"keypad . without NumLock", SDLK_KP_PERIOD, KMOD_NONE, Key::extended(0x53)},
      {"keypad 8 with NumLock types text", SDLK_KP_8, KMOD_NUM, std::nullopt},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, Key::character(1)},
      {"Ctrl+C is character 3", SDLK_c, KMOD_RCTRL, Key::character(3)},
      {"Ctrl+Z", SDLK_z, KMOD_LCTRL | KMOD_CAPS, Key::character(26)},
      {"Ctrl+Pause", SDLK_PAUSE, KMOD_LCTRL, Key::brk()},
      {"Ctrl+backslash", SDLK_BACKSLASH, KMOD_RCTRL, Key::brk()},
      {"Pause alone", SDLK_PAUSE, KMOD_NONE, std::nullopt},
      {"a types text", SDLK_a, KMOD_NONE, std::nullopt},
      {"Shift+a types text", SDLK_a, KMOD_LSHIFT, std::nullopt},
      {"AltGr as Ctrl+Alt types text", SDLK_q, KMOD_LCTRL | KMOD_RALT, std::nullopt},
      {"Ctrl+digit", SDLK_1, KMOD_LCTRL, std::nullopt},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
  };
  for (const Case& c : cases) {
    // A failed expectation lets the remaining rows run, so the trace is needed to tell which row
    // failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key_for_sdl(c.sym, c.mod), c.key);
  }
}

// A character found in the code page becomes one byte whatever its UTF-8 length: é takes two bytes
// and gives 0x82. Others, and malformed bytes, vanish without taking their neighbours along.
TEST(KeyMap, TextInputBecomesCodePage437) {
  struct Case {
    const char* name;
    const char* utf8;
    std::vector<std::uint8_t> chars;
  };
  // The euro row is split into two literals because b is a hex digit and would be read as part of
  // the escape before it. C0 81 is a two-byte spelling of character 1, which a lenient decoder
  // would let through as a control character.
  const Case cases[] = {
      {"ASCII", "aZ9 +", {'a', 'Z', '9', ' ', '+'}},
      {"two-byte letters", "\xC3\xA9\xC3\x84", {0x82, 0x8E}},            // é Ä
      {"three-byte symbols", "\xE2\x96\x91\xE2\x94\x80", {0xB0, 0xC4}},  // ░ ─
      {"character outside the code page dropped",
       "a\xE2\x82\xAC"
       "b",
       {'a', 'b'}},  // €
      {"four-byte character dropped", "\xF0\x9F\x98\x80x", {'x'}},
      {"stray continuation byte skipped", "\x80q", {'q'}},
      {"cut sequence skipped", "r\xC3", {'r'}},
      {"overlong control byte rejected", "\xC0\x81s", {'s'}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> got;
    for (const Key& k : keys_for_text(c.utf8)) {
      // Keys made from text carry no scan code, unlike the Enter press with its 0x1C.
      EXPECT_EQ(k.scan, 0);
      EXPECT_FALSE(k.ctrl_break);
      got.push_back(k.ch);
    }
    EXPECT_EQ(got, c.chars);
  }
}

// The toggle needs both an Enter, main or keypad, and an Alt from either side; the last three rows
// each lack one of the two.
TEST(KeyMap, AltEnterTogglesTheFullScreen) {
  struct Case {
    const char* name;
    SDL_Keycode sym;
    std::uint16_t mod;
    bool toggles;
  };
  const Case cases[] = {
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, true},
      {"AltGr+Enter", SDLK_RETURN, KMOD_RALT, true},
      {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_LALT, true},
      {"Enter", SDLK_RETURN, KMOD_NONE, false},
      {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, false},
      {"Alt+Esc", SDLK_ESCAPE, KMOD_LALT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_fullscreen_toggle(c.sym, c.mod), c.toggles);
  }
}

}  // namespace

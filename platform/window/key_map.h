#pragma once
// SDL keyboard events as the BIOS keyboard reports them. Printable characters arrive as
// text input (so the layout and dead keys are the host's); a key press maps only the keys
// that type no text: Enter, Esc, Backspace, Tab, the cursor block, F1-F12, Ctrl+letter and
// Ctrl-Break (Ctrl+Pause, or Ctrl-\ where a keyboard has no Pause key).

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

// The BIOS key for a key press, or nothing when it types text or has no BIOS meaning.
std::optional<Key> key_for_sdl(SDL_Keycode sym, std::uint16_t mod);

// Text input as code page 437 characters; a character the code page lacks is dropped.
std::vector<Key> keys_for_text(std::string_view utf8);

// Alt+Enter switches between the window and the full screen; it types nothing.
bool is_fullscreen_toggle(SDL_Keycode sym, std::uint16_t mod);

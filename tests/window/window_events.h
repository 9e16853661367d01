#pragma once
// Events a user would cause, pushed into SDL's queue for the window frontend to find.

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

inline void push_key(SDL_Keycode sym, std::uint16_t mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

inline void push_text(std::string_view utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::memcpy(e.text.text, utf8.data(), std::min(utf8.size(), sizeof e.text.text - 1));
  SDL_PushEvent(&e);
}

inline void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Under the address sanitizer, SDL's software renderer and window surfaces: the GL
// drivers keep memory that SDL_Quit unloads, which the leak checker would report.
inline void use_leak_free_renderer() {
#if defined(__SANITIZE_ADDRESS__)
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
}

// SDL's headless video driver: a window with pixels and no display.
inline void use_offscreen_video() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  use_leak_free_renderer();
}

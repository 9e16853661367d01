#pragma once
// SDL's failures as one line of ours.

// Throws std::runtime_error "what: SDL's error", its text made safe to print: SDL's
// messages may repeat a display's name or a driver's words.
[[noreturn]] void throw_sdl_error(const char* what);

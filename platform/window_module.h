#pragma once
// The window frontends are modules loaded the first time a window is used, so a terminal
// or headless start maps no SDL2 or X library: SDL2's for a window of the program's own,
// Xlib's for the X modes (the root, a daemon's window), which so map no SDL2. Each is looked
// for beside the executable (the build tree), then in the installed tree's library
// directory; it takes the platform from the program.

#include <memory>
#include <string>

#include "platform/run.h"
#include "platform/window_config.h"

// What a module exports under its entry's name.
struct WindowModule {
  int (*run)(const Program& program, const WindowConfig& config);
  bool (*display_available)();
};
inline constexpr char kWindowModuleEntry[] = "platform_window_module";
inline constexpr char kX11ModuleEntry[] = "platform_x11_module";

// A window's title: the program's DOS name without its extension (QUIVELON).
inline std::string window_title(const Program& program) {
  return program.dos_name.substr(0, program.dos_name.find('.'));
}

// Runs `program` on the frontend a module opened; where it opened none, says `error` in one
// line. The frontend goes before the end's message is printed, so the line follows the
// window's going.
int run_on_opened(const Program& program, std::unique_ptr<Frontend> frontend,
                  const std::string& error);

// Whether the environment names a display (X11, Wayland, or an SDL driver asked for by
// name; an empty variable names none); without one there is nothing to look for.
bool display_named();

// Runs `program` in a window; status 1 with a one-line message when no display is named
// (SDL is then never started) or the module or a library it needs cannot be loaded. From
// before the module's load on, the first of SIGTERM, SIGINT, SIGHUP and SIGQUIT ends the run
// with 128 + the signal (SIGTERM with 0 where the window is an X daemon's or the root) and
// the rest are ignored (platform/end_signals.h).
int run_in_window(const Program& program, const WindowConfig& config = {});

// Whether a window can be opened here: a display is named, the module loads and SDL finds
// the display.
bool window_available();

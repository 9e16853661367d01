/*
 * Opens the frontend and passes it, or null with the reason, to run_on_opened. A trial start of
 * SDL's video tells whether a display is there, and a static table hands both functions out under
 * an unmangled name.
 */
#include "platform/window/window.h"

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/window/window_frontend.h"
#include "platform/window_module.h"
#include "platform/window_shared/x11_errors.h"

int run_window(const Program& program, const WindowConfig& config) {
  // Set before the frontend opens, because its constructor already starts watching for X errors.
  say_x_faults_as(program.message_prefix);
  std::string error;
  std::unique_ptr<WindowFrontend> frontend =
      WindowFrontend::open(window_title(program), error, config);
  return run_on_opened(program, std::move(frontend), error);
}

bool window_display_available() {
  // Without a display named SDL has nothing to try but probes that complain on stderr.
  if (!display_named()) return false;
  try {
    SdlVideo video;
    return SDL_GetNumVideoDisplays() > 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

extern "C" const WindowModule* platform_window_module() {
  static constexpr WindowModule kModule{run_window, window_display_available};
  return &kModule;
}

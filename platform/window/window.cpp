#include "platform/window/window.h"

#include <SDL.h>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "platform/window/window_frontend.h"
#include "platform/window_module.h"
#include "platform/x11/x11_errors.h"

int run_window(const Program& program, const WindowConfig& config) {
  say_x_faults_as(program.message_prefix);
  std::string error;
  const std::string title = window_title(program);
  std::unique_ptr<WindowFrontend> frontend = WindowFrontend::open(title, error, config);
  if (!frontend) return finish(failed(program, "cannot open a window: " + error), std::cerr);
  const Ending ending = run_on(*frontend, program);
  frontend.reset();  // the window goes before the message is printed
  return finish(ending, std::cerr);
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

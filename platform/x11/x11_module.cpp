// The X modes' module: the saver on the root, in a daemon's window or full screen on X,
// through Xlib, so those modes map no SDL2.

#include <X11/Xlib.h>

#include <memory>
#include <utility>

#include "platform/window_module.h"
#include "platform/window_shared/x11_errors.h"
#include "platform/x11/x11_frontend.h"

namespace {

int run_x11(const Program& program, const WindowConfig& config) {
  say_x_faults_as(program.message_prefix);
  std::string error;
  std::unique_ptr<X11Frontend> frontend = X11Frontend::open(config, error, window_title(program));
  return run_on_opened(program, std::move(frontend), error);
}

bool x11_display_available() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

extern "C" const WindowModule* platform_x11_module() {
  static constexpr WindowModule kModule{run_x11, x11_display_available};
  return &kModule;
}

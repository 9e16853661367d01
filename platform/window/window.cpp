#include "platform/window/window.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "platform/pc.h"
#include "platform/window/window_frontend.h"

namespace {

constexpr int kStatusFailure = 1;

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without any of these SDL has nothing to try but probes that complain on stderr.
bool display_named() {
  return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || is_set("SDL_VIDEODRIVER");
}

}  // namespace

int run_window(const ProgramFn& program, const WindowConfig& config) {
  if (!display_named()) {
    std::cerr << "quiveopt: cannot open a window: no display (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set)\n";
    return kStatusFailure;
  }
  std::string error;
  std::unique_ptr<Pc> pc = machine_in_current_directory(error);
  if (!pc) {
    std::cerr << "quiveopt: " << error << '\n';
    return kStatusFailure;
  }
  std::unique_ptr<WindowFrontend> frontend = WindowFrontend::open(error, config);
  if (!frontend) {
    std::cerr << "quiveopt: cannot open a window: " << error << '\n';
    return kStatusFailure;
  }
  pc->frontend = frontend.get();
  const RunOutcome outcome = run_machine(*pc, program);
  frontend.reset();  // the window goes before the message is printed
  if (!outcome.message.empty()) {
    std::cerr << outcome.message << (outcome.message.back() == '\n' ? "" : "\n");
  }
  return outcome.exit_code.value_or(kStatusFailure);
}

bool window_display_available() {
  if (!display_named()) return false;
  try {
    SdlVideo video;
    return SDL_GetNumVideoDisplays() > 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

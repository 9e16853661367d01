#include "platform/window_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "platform/end_signals.h"
#include "platform/safe_text.h"

namespace {

namespace fs = std::filesystem;

// Named by the build: the modules' files and the installed tree's directory for them,
// relative to the executable's.
constexpr char kInstalledDir[] = WINDOW_MODULE_INSTALLED_DIR;

struct ModuleFile {
  const char* file;
  const char* entry;  // the function that returns its WindowModule
};
constexpr ModuleFile kSdlModule{WINDOW_MODULE_FILE, kWindowModuleEntry};
constexpr ModuleFile kX11Module{X11_MODULE_FILE, kX11ModuleEntry};

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Where SDL would draw on X: asked for by name, or X named and Wayland not.
bool on_x() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && *driver != '\0') return std::string_view(driver) == "x11";
  return is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY");
}

// The X modes, and the saver full screen on X, draw through Xlib alone; every other window
// (and the full screen on Wayland) through SDL2.
const ModuleFile& module_for(const WindowConfig& config) {
  const bool full_screen_on_x = config.placement == WindowConfig::Placement::FullScreen && on_x();
  return draws_elsewhere(config) || full_screen_on_x ? kX11Module : kSdlModule;
}

fs::path module_path(const char* file) {
  std::error_code ec;
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  fs::path beside = exe_dir / file;
  if (ec || fs::exists(beside, ec)) return beside;
  return exe_dir / kInstalledDir / file;
}

// The module's entry points; null, with the reason in `error`, when it cannot be loaded.
// It stays loaded: SDL cannot be unloaded safely.
const WindowModule* load_module(const ModuleFile& module, std::string& error) {
  const fs::path path = module_path(module.file);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::error_code ec;
    error = fs::exists(path, ec) ? safe_text(dlerror()) : safe_text(path.string()) + " is missing";
    return nullptr;
  }
  using Entry = const WindowModule* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, module.entry));
  if (entry == nullptr) {
    error = safe_text(path.string()) + " is not the window module";
    return nullptr;
  }
  return entry();
}

}  // namespace

int run_on_opened(const Program& program, std::unique_ptr<Frontend> frontend,
                  const std::string& error) {
  if (!frontend) return finish(failed(program, "cannot open a window: " + error), std::cerr);
  const Ending ending = run_on(*frontend, program);
  frontend.reset();
  return finish(ending, std::cerr);
}

bool display_named() {
  return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || is_set("SDL_VIDEODRIVER");
}

int run_in_window(const Program& program, const WindowConfig& config) {
  if (!display_named()) {
    return finish(failed(program,
                         "cannot open a window: no display (neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set)"),
                  std::cerr);
  }
  // Caught from before the module loads, so one that comes while the window opens waits
  // for the run instead of ending the process by its default action.
  catch_end_signals(sigterm_status(config));
  std::string error;
  const WindowModule* module = load_module(module_for(config), error);
  if (module == nullptr)
    return finish(failed(program, "cannot load the window: " + error), std::cerr);
  return module->run(program, config);
}

bool window_available() {
  if (!display_named()) return false;
  catch_end_signals(sigterm_status(WindowConfig{}));
  std::string error;
  const WindowModule* module = load_module(kSdlModule, error);
  const bool available = module != nullptr && module->display_available();
  if (!available) release_end_signals();
  return available;
}

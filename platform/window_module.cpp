#include "platform/window_module.h"

#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Named by the build: the module's file and the installed tree's directory for it,
// relative to the executable's.
constexpr char kModuleFile[] = WINDOW_MODULE_FILE;
constexpr char kInstalledDir[] = WINDOW_MODULE_INSTALLED_DIR;

fs::path module_path() {
  std::error_code ec;
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  fs::path beside = exe_dir / kModuleFile;
  if (ec || fs::exists(beside, ec)) return beside;
  return exe_dir / kInstalledDir / kModuleFile;
}

// The window's watcher takes the terminating signals with sigwait. They are blocked from
// before the module is loaded to the end of the run, so one that comes while the window
// starts waits for the watcher instead of ending the process by its default action.
// Returns the mask before, for a caller that does not go on to the window.
sigset_t hold_terminating_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&held, signo);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  return before;
}

// The module's entry points; null, with the reason in `error`, when it cannot be loaded.
// It stays loaded: SDL cannot be unloaded safely.
const WindowModule* load_module(std::string& error) {
  const fs::path path = module_path();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::error_code ec;
    error = fs::exists(path, ec) ? dlerror() : path.string() + " is missing";
    return nullptr;
  }
  using Entry = const WindowModule* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, kWindowModuleEntry));
  if (entry == nullptr) {
    error = path.string() + " is not the window module";
    return nullptr;
  }
  return entry();
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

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
  hold_terminating_signals();
  std::string error;
  const WindowModule* module = load_module(error);
  if (module == nullptr)
    return finish(failed(program, "cannot load the window: " + error), std::cerr);
  return module->run(program, config);
}

bool window_available() {
  if (!display_named()) return false;
  const sigset_t before = hold_terminating_signals();
  std::string error;
  const WindowModule* module = load_module(error);
  const bool available = module != nullptr && module->display_available();
  if (!available) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return available;
}

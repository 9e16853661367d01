#include "platform/window/window_frontend.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/end_signals.h"
#include "platform/exit_status.h"
#include "platform/pc.h"
#include "platform/window/key_map.h"
#include "platform/window/sdl_error.h"
#include "platform/window/session_bus.h"
#include "platform/window_shared/x11_errors.h"
#include "platform/window_shared/x11_target.h"

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// 4:3, big enough that the 320x200 picture is three times its width.
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 240;
constexpr int kFallbackRefreshHz = 60;
// Nothing else can change while the program waits for a key in mode 13h; look anyway.
constexpr auto kIdleWake = milliseconds(250);
constexpr auto kNoSleep = milliseconds(2);  // below this SDL's millisecond waits overshoot

// SDL falls back to drivers that show nothing when no display answers; they count only
// when asked for by name (the tests ask for them).
bool shows_anything(const char* driver) {
  const std::string_view name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked && std::string_view(asked).find(name) != std::string_view::npos;
}

// The default size, shrunk to 4:3 of the usable desktop where that is smaller.
SDL_Point initial_size() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 ||
      (usable.w >= kDefaultWidth && usable.h >= kDefaultHeight)) {
    return {kDefaultWidth, kDefaultHeight};
  }
  const SDL_Rect fit = aspect_rect(usable.w, usable.h);
  return {std::max(fit.w, kMinimumWidth), std::max(fit.h, kMinimumHeight)};
}

std::chrono::steady_clock::duration refresh_of(SDL_Window* window) {
  SDL_DisplayMode mode;
  int hz = kFallbackRefreshHz;
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
      mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  return duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) / hz;
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// With an X display named and no Wayland one, SDL would still try Wayland when X fails,
// and libwayland complains on stderr: X is the only driver worth trying. A driver asked
// for by name, in the environment or by a hint, comes first.
bool only_x11() {
  if (!is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) return false;
  return SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT) == SDL_TRUE;
}

bool on_x11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::string_view(driver) == "x11";
}

}  // namespace

SignalWatch::SignalWatch() {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot watch the signals");
  thread_ = std::thread([this] { run(); });
}

SignalWatch::~SignalWatch() {
  stop();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void SignalWatch::run() {
  pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {end_signal_fd(), POLLIN, 0}};
  // Without the handlers (a test's own frontend) only the stop is waited for.
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  while (poll(fds, count, -1) < 0 && errno == EINTR) {
  }
  if ((fds[0].revents & POLLIN) != 0 || end_signal() == 0) return;
  SDL_Event wake{};
  wake.type = SDL_USEREVENT;
  SDL_PushEvent(&wake);
}

void SignalWatch::stop() {
  if (!thread_.joinable()) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(stop_pipe_[1], &byte, 1);
  thread_.join();
}

SdlVideo::SdlVideo() {
  // SDL installs no handlers of its own: the end signals are the platform's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  keep_to_the_users_session_bus();
  const bool x11_only = only_x11();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (x11_only) throw std::runtime_error("cannot open the X display " + x11_display_name());
    throw_sdl_error("no display");
  }
  if (!shows_anything(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no display: no X11 or Wayland server answered");
  }
}

SdlVideo::~SdlVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<WindowFrontend> WindowFrontend::open(const std::string& title, std::string& error,
                                                     const WindowConfig& config) {
  try {
    return std::unique_ptr<WindowFrontend>(new WindowFrontend(title, config));
  } catch (const std::runtime_error& e) {
    error = e.what();
    return nullptr;
  }
}

WindowFrontend::WindowFrontend(const std::string& title, const WindowConfig& config)
    : config_(config) {
  watching_x_ = on_x11();
  if (watching_x_) watch_x_errors(0);
  open_window(title);
  if (config_.mouse_is_key) SDL_ShowCursor(SDL_DISABLE);
  if (draws_on_surface(config_)) {
    surface_ = std::make_unique<SurfaceScreen>(window_.get());
  } else {
    // No vsync: presenting must never hold up a DELAY.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_) throw_sdl_error("cannot draw in the window");
    screen_ = std::make_unique<WindowScreen>(renderer_.get());
  }
  refresh_ = refresh_of(window_.get());
  SDL_StartTextInput();
}

WindowFrontend::~WindowFrontend() {
  signals_.stop();  // nothing may push events once SDL stops
}

void WindowFrontend::open_window(const std::string& title) {
  // On X the surface is the window's own X framebuffer, sent with MIT-SHM: no OpenGL
  // context (and its libraries) for a picture that is only copied.
  if (draws_on_surface(config_) && watching_x_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const SDL_Point size = initial_size();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config_.placement == WindowConfig::Placement::FullScreen)
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 size.x, size.y, flags));
  if (!window_) throw_sdl_error("cannot open a window");
  SDL_SetWindowMinimumSize(window_.get(), kMinimumWidth, kMinimumHeight);
}

void WindowFrontend::handle_mouse(const SDL_Event& event) {
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    pending_.push_back(kMouseKey);
    return;
  }
  if (pointer_.moved_beyond(event.motion.x, event.motion.y)) pending_.push_back(kMouseKey);
}

void WindowFrontend::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = event.key.keysym;
      if (is_fullscreen_toggle(k.sym, k.mod)) {
        if (!event.key.repeat) toggle_fullscreen();
      } else if (std::optional<Key> key = key_for_sdl(k.sym, k.mod)) {
        pending_.push_back(*key);
      }
      break;
    }
    case SDL_TEXTINPUT:
      for (const Key& key : keys_for_text(event.text.text)) pending_.push_back(key);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
      if (config_.mouse_is_key) handle_mouse(event);
      break;
    default:
      break;
  }
}

void WindowFrontend::feed(Pc& pc) {
  while (!pending_.empty() && pc.keyboard.buffer.push(pending_.front())) pending_.pop_front();
}

void WindowFrontend::pump_events(Pc& pc) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  feed(pc);
  if (end_signal() != 0) throw RunStopped{RunState::Exited, end_signal_status(), {}};
  if (watching_x_) end_on_x_fault();
  if (closed_) throw ProgramExit{255, {}};
}

void WindowFrontend::wait_for_event(Clock::time_point until) {
  const auto left = until - Clock::now();
  if (left <= Clock::duration::zero()) return;
  if (left < kNoSleep) {
    std::this_thread::sleep_for(left);
    return;
  }
  // One millisecond short of the mark: SDL's waits may overshoot by about that much.
  const auto ms = duration_cast<milliseconds>(left).count() - 1;
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(ms))) handle(event);
}

void WindowFrontend::wait_for_key(Pc& pc) {
  for (;;) {
    pump_events(pc);
    if (!pc.keyboard.buffer.empty()) return;
    wait_for_event(present_if_due(pc));
  }
}

void WindowFrontend::delay(Pc& pc, std::uint32_t ms) {
  const Clock::time_point deadline = Clock::now() + milliseconds(ms);
  Clock::time_point next = present_if_due(pc);
  for (;;) {
    pump_events(pc);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    // In a long wait the window still repaints; near the deadline nothing may delay it.
    Clock::time_point until = deadline;
    if (deadline - now > 2 * refresh_) {
      if (now >= next) next = present_if_due(pc);
      until = std::min(deadline, next);
    }
    wait_for_event(until);
  }
}

void WindowFrontend::poll_keys(Pc& pc) {
  pump_events(pc);
}

std::uint32_t WindowFrontend::time_of_day_ms() {
  return local_time_of_day_ms();
}

bool WindowFrontend::cursor_on(Clock::time_point now) const {
  return cursor_phase_on(now - started_);
}

void WindowFrontend::show(Pc& pc, bool cursor_on, Clock::time_point now) {
  const bool is_new = shown_.changed(pc, cursor_on);
  if (surface_) {
    surface_->show(pc, cursor_on, is_new);
  } else {
    if (is_new) screen_->update(pc, cursor_on);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    screen_->draw(w, h);
    SDL_RenderPresent(renderer_.get());
  }
  if (is_new) shown_.remember(pc, cursor_on);
  redraw_ = false;
  last_present_ = now;
}

void WindowFrontend::present(Pc& pc) {
  const Clock::time_point now = Clock::now();
  show(pc, cursor_on(now), now);
}

WindowFrontend::Clock::time_point WindowFrontend::present_if_due(Pc& pc) {
  const Clock::time_point now = Clock::now();
  const bool on = cursor_on(now);
  if (redraw_ || shown_.changed(pc, on)) {
    if (now - last_present_ < refresh_) return last_present_ + refresh_;
    show(pc, on, now);
  }
  if (pc.mode == kModeVga256) return now + kIdleWake;
  return started_ + next_cursor_change(now - started_);
}

void WindowFrontend::toggle_fullscreen() {
  const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_ = true;
}

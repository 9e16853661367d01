#pragma once
// The SDL2 window frontend. Time passes in DELAY and the key waits, and only there: they
// handle the window's events, queue keys and show the machine, at most once a display
// refresh and only when something changed. DELAY waits its time from its call on a
// monotonic clock and never longer. Closing the window is Ctrl-Break: the next wait ends
// the program with exit code 255; the first end signal ends the run with its status
// (platform/end_signals.h), the window closed. On X, an X error is one line and 1. The X
// modes, in someone else's window or on the root, draw through Xlib instead
// (platform/x11/x11_frontend.h).

#include <SDL_events.h>
#include <SDL_render.h>
#include <SDL_video.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame/shown_machine.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "platform/video.h"
#include "platform/window/surface_screen.h"
#include "platform/window/window_screen.h"
#include "platform/window_config.h"
#include "platform/window_shared/pointer_slack.h"

// SDL's video subsystem, held for the frontend's lifetime.
class SdlVideo {
 public:
  SdlVideo();  // throws std::runtime_error when no video driver starts
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// Wakes the event wait when the first end signal comes (platform/end_signals.h), from a
// thread of its own: a handler may not push SDL events.
class SignalWatch {
 public:
  SignalWatch();  // throws std::runtime_error
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Ends the thread.
  void stop();

 private:
  void run();

  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct SdlRendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

class WindowFrontend : public Frontend {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the window; nullptr, with the reason in `error`, when there is no display.
  static std::unique_ptr<WindowFrontend> open(const std::string& title, std::string& error,
                                              const WindowConfig& config = {});
  ~WindowFrontend() override;
  WindowFrontend(const WindowFrontend&) = delete;
  WindowFrontend& operator=(const WindowFrontend&) = delete;

  void wait_for_key(Pc& pc) override;
  void delay(Pc& pc, std::uint32_t ms) override;
  void poll_keys(Pc& pc) override;
  std::uint32_t time_of_day_ms() override;
  void finish(Pc& pc) override { present(pc); }

  // Shows the machine now, whether or not a refresh has passed.
  void present(Pc& pc);
  // The window's picture of the machine: what it shows now (read_back), and the textures.
  // A resizable window only: full screen it draws in the window's surface.
  WindowScreen& screen() { return *screen_; }
  SDL_Window* window() const { return window_.get(); }

 private:
  WindowFrontend(const std::string& title, const WindowConfig& config);

  void open_window(const std::string& title);
  void handle(const SDL_Event& event);
  void handle_mouse(const SDL_Event& event);
  // Handles every waiting event, feeds the keyboard buffer; throws once the window closed.
  void pump_events(Pc& pc);
  // Handles events until `until` or until one arrives, whichever is first.
  void wait_for_event(Clock::time_point until);
  void feed(Pc& pc);
  // Shows the machine if it changed and a refresh has passed; says when to look again.
  Clock::time_point present_if_due(Pc& pc);
  bool cursor_on(Clock::time_point now) const;
  void show(Pc& pc, bool cursor_on, Clock::time_point now);
  void toggle_fullscreen();

  WindowConfig config_;
  SdlVideo video_;
  SignalWatch signals_;  // once SDL takes events
  // Xlib's errors are the frontend's (platform/window_shared/x11_errors.h).
  bool watching_x_ = false;
  std::unique_ptr<SDL_Window, SdlWindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlRendererDeleter> renderer_;
  std::unique_ptr<WindowScreen> screen_;    // a window of its own
  std::unique_ptr<SurfaceScreen> surface_;  // the saver's full screen
  Clock::duration refresh_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_present_{};

  ShownMachine shown_;   // what the window shows now
  bool redraw_ = false;  // the window needs painting again (exposed, resized)

  // Keys that found the BIOS buffer full; they go in as it empties.
  std::deque<Key> pending_;
  bool closed_ = false;
  PointerSlack pointer_;
};

#pragma once
// The X modes' frontend, straight on Xlib: the saver on the root window, in an X
// screen-saver daemon's window, or full screen in its own. Time passes in DELAY and the key waits,
// and only there: they wait in poll on the X connection and the end signals' pipe, handle the
// window's events and show the machine, at most once a display refresh and only when something
// changed. A frame is the frame painter's look-up per pixel (platform/frame/frame_painter.h) of the
// picture at its own size, which the server scales (RENDER), or where it cannot, at the window's;
// sent with MIT-SHM where the server offers it. The first end signal ends the run with its status
// (platform/end_signals.h); the window going away ends it with 0, any other X error with one line
// and 1. No key ends it there: keys are the daemon's. Full screen in a window of its own, a key, a
// click or a move of the pointer does.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame/frame_painter.h"
#include "platform/frame/shown_machine.h"
#include "platform/frontend.h"
#include "platform/window_config.h"
#include "platform/x11/x11_window.h"

class X11Frontend : public Frontend {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the display and finds the window `config` names (the root for Root), or makes a
  // full-screen one titled `title` (FullScreen); nullptr, with the reason in `error`, when
  // the display cannot be opened or there is no window.
  static std::unique_ptr<X11Frontend> open(const WindowConfig& config, std::string& error,
                                           const std::string& title = {});
  ~X11Frontend() override;
  X11Frontend(const X11Frontend&) = delete;
  X11Frontend& operator=(const X11Frontend&) = delete;

  void wait_for_key(Pc& pc) override;
  void delay(Pc& pc, std::uint32_t ms) override;
  void poll_keys(Pc& pc) override;
  std::uint32_t time_of_day_ms() override;
  void finish(Pc& pc) override { present(pc); }

  // Shows the machine now, whether or not a refresh has passed.
  void present(Pc& pc);
  // Whether frames go through shared memory; known once one was shown.
  bool shares_memory() const;
  // Whether the server scales the picture (RENDER).
  bool server_scales() const { return window_.scales(); }

 private:
  X11Frontend(const WindowConfig& config, const std::string& title);

  // Handles every waiting event, a key or a move of the pointer in a window of our own as
  // a key; ends the run on the first end signal, the window's going away or closing, or an
  // X error.
  void pump_events(Pc& pc);
  // Waits until `until`, the X connection has something to read or an end signal came.
  void wait_until(Clock::time_point until);
  // Shows the machine if it changed and a refresh has passed; says when to look again.
  Clock::time_point present_if_due(Pc& pc);
  void show(Pc& pc, bool cursor_on, Clock::time_point now);
  // The picture at the machine's own size, scaled by the server.
  void show_scaled(Pc& pc, bool cursor_on, bool is_new);
  // The picture scaled here, at the window's size, where the server cannot scale.
  void show_painted(Pc& pc, bool cursor_on, bool is_new);

  X11Window window_;
  FramePainter painter_;
  ShownMachine shown_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_present_{};
  Clock::time_point wait_ends_{};    // when the program's last wait ends, by its own count
  bool redraw_ = false;              // exposed: the window needs its picture again
  bool connection_readable_ = true;  // the X connection may hold events not yet read
};

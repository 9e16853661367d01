#include "platform/x11/x11_frontend.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/end_signals.h"
#include "platform/pc.h"
#include "platform/vga_text_pixels.h"
#include "platform/window_shared/pointer_slack.h"
#include "platform/window_shared/x11_errors.h"

namespace {

using std::chrono::milliseconds;

// Xlib tells no refresh rate without RandR, which a hack need not load: a common monitor's.
constexpr auto kRefresh = std::chrono::microseconds(1'000'000 / 60);
// Nothing else can change while the program waits for a key in mode 13h; look anyway.
constexpr auto kIdleWake = milliseconds(250);

timespec timespec_of(std::chrono::steady_clock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

std::unique_ptr<X11Frontend> X11Frontend::open(const WindowConfig& config, std::string& error,
                                               const std::string& title) {
  try {
    return std::unique_ptr<X11Frontend>(new X11Frontend(config, title));
  } catch (const std::runtime_error& e) {
    error = e.what();
    return nullptr;
  }
}

X11Frontend::X11Frontend(const WindowConfig& config, const std::string& title)
    : window_(config, title), painter_(window_.scales() ? FrameFit::Whole : FrameFit::Aspect) {}

X11Frontend::~X11Frontend() = default;

bool X11Frontend::shares_memory() const {
  return window_.shares_memory();
}

void X11Frontend::pump_events(Pc& pc) {
  X11Events events;
  window_.read_events(events, connection_readable_);
  connection_readable_ = false;
  redraw_ = redraw_ || events.exposed;
  if (events.input) pc.keyboard.buffer.push(kMouseKey);
  if (end_signal() != 0) throw RunStopped{RunState::Exited, end_signal_status(), {}};
  if (events.closed) throw ProgramExit{255, {}};  // as a closed window of SDL's
  // The daemon took its window away: the run is over, and nothing went wrong.
  if (events.gone) throw RunStopped{RunState::Exited, 0, {}};
  end_on_x_fault();
}

void X11Frontend::wait_until(Clock::time_point until) {
  if (window_.events_waiting()) return;  // read already: the connection shows nothing more
  const auto left = until - Clock::now();
  if (left <= Clock::duration::zero()) return;
  const timespec timeout = timespec_of(left);
  pollfd fds[2] = {{window_.connection(), POLLIN, 0}, {end_signal_fd(), POLLIN, 0}};
  // Without the handlers (a test's own frontend) only the connection is waited on.
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  if (ppoll(fds, count, &timeout, nullptr) < 0 && errno != EINTR) {
    throw std::runtime_error("cannot wait for the X display");
  }
  connection_readable_ = fds[0].revents != 0;  // events, or the server gone
}

void X11Frontend::wait_for_key(Pc& pc) {
  for (;;) {
    pump_events(pc);
    if (!pc.keyboard.buffer.empty()) return;
    wait_until(present_if_due(pc));
  }
}

void X11Frontend::delay(Pc& pc, std::uint32_t ms) {
  // A wait ends ms after the one before, or after now where that one ended late.
  wait_ends_ = std::max(wait_ends_, Clock::now()) + milliseconds(ms);
  for (;;) {
    pump_events(pc);
    const Clock::time_point look_again = present_if_due(pc);
    // No frame can show what the program does next before the next refresh: where the wait
    // would end before then, it ends now, and the saver wakes once a frame, not once a
    // step, with each frame as it would have been.
    if (Clock::now() >= wait_ends_ || wait_ends_ < last_present_ + kRefresh) return;
    wait_until(std::min(wait_ends_, look_again));
  }
}

void X11Frontend::poll_keys(Pc& pc) {
  pump_events(pc);
}

std::uint32_t X11Frontend::time_of_day_ms() {
  return local_time_of_day_ms();
}

void X11Frontend::show(Pc& pc, bool cursor_on, Clock::time_point now) {
  const bool is_new = shown_.changed(pc, cursor_on);
  if (window_.has_area()) {
    if (window_.scales()) {
      show_scaled(pc, cursor_on, is_new);
    } else {
      show_painted(pc, cursor_on, is_new);
    }
  }
  if (is_new) shown_.remember(pc, cursor_on);
  redraw_ = false;
  last_present_ = now;
}

void X11Frontend::show_scaled(Pc& pc, bool cursor_on, bool is_new) {
  const bool graphics = pc.mode == kModeVga256;
  const int width = graphics ? kScreenWidth : kTextPixelWidth;
  const int height = graphics ? kScreenHeight : kTextPixelHeight;
  bool fresh = false;
  const PixelRows rows = window_.pixels(width, height, fresh);
  const FrameArea painted = painter_.paint(pc, cursor_on, is_new, rows, fresh);
  window_.draw_scaled(painted.w > 0, redraw_ || fresh, !graphics);
}

void X11Frontend::show_painted(Pc& pc, bool cursor_on, bool is_new) {
  bool fresh = false;
  const PixelRows rows = window_.pixels(window_.width(), window_.height(), fresh);
  const FrameArea sent = painter_.paint(pc, cursor_on, is_new, rows, fresh);
  // Exposed: the image as it is, the whole of it.
  window_.put(sent.w > 0 ? sent : FrameArea{0, 0, rows.width, rows.height});
}

void X11Frontend::present(Pc& pc) {
  const Clock::time_point now = Clock::now();
  show(pc, cursor_phase_on(now - started_), now);
}

X11Frontend::Clock::time_point X11Frontend::present_if_due(Pc& pc) {
  const Clock::time_point now = Clock::now();
  const bool on = cursor_phase_on(now - started_);
  if (redraw_ || shown_.changed(pc, on)) {
    if (now - last_present_ < kRefresh) return last_present_ + kRefresh;
    show(pc, on, now);
  }
  if (pc.mode == kModeVga256) return now + kIdleWake;
  return started_ + next_cursor_change(now - started_);
}

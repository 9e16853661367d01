/*
 * Turns the errors Xlib reports through callbacks into state the frontend can act on later.
 * on_error only records a fault in file-level variables, and end_on_x_fault, which the frontend
 * calls after reading events, throws for it, so no exception has to pass through Xlib's C frames.
 * A lost connection cannot wait for that and ends the process inside its handler.
 */
#include "platform/window_shared/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/end_signals.h"
#include "platform/exit_status.h"
#include "platform/frontend.h"
#include "platform/safe_text.h"

namespace {

enum class XFault { Clear, WindowGone, Failed };

// Xlib calls the handlers in the thread whose request failed: the frontend's.
std::string prefix;
Window drawn_in = 0;
XFault fault = XFault::Clear;
std::string fault_line;

// Kept apart from `fault`, so a request that was only tried and failed does not end the run.
bool request_failed = false;

int note_failure(Display*, XErrorEvent*) {
  request_failed = true;
  return 0;
}

int on_error(Display* display, XErrorEvent* event) {
  // The first fault wins: later errors, often its consequences, cannot replace its line or kind
  // until watch_x_errors resets it.
  if (fault != XFault::Clear) return 0;
  const bool about_window = event->error_code == BadWindow || event->error_code == BadDrawable;
  if (drawn_in != 0 && about_window && event->resourceid == drawn_in) {
    fault = XFault::WindowGone;
    return 0;
  }
  char text[128];
  XGetErrorText(display, event->error_code, text, sizeof text);
  fault = XFault::Failed;
  fault_line = prefix + "X error: " + safe_text(text) + " (request " +
               std::to_string(static_cast<int>(event->request_code)) + ")";
  return 0;
}

// Xlib exits the process itself if this handler returns. _exit skips static destructors and atexit
// handlers, which could still use the dead connection.
[[noreturn]] int on_lost_connection(Display*) {
  if (const int status = end_signal_status(); end_signal() != 0) _exit(status);
  const std::string line = prefix + "lost the connection to the X display\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
  _exit(kFailureStatus);
}

}  // namespace

void say_x_faults_as(std::string_view p) {
  prefix = p;
}

void watch_x_errors(std::uint64_t window) {
  drawn_in = static_cast<Window>(window);
  fault = XFault::Clear;
  fault_line.clear();
  XSetErrorHandler(on_error);
  XSetIOErrorHandler(on_lost_connection);
}

void end_on_x_fault() {
  switch (fault) {
    case XFault::WindowGone:
      // The daemon took its window away: the run is over, and nothing went wrong.
      throw RunStopped{RunState::Exited, 0, {}};
    case XFault::Failed:
      throw RunStopped{RunState::Exited, kFailureStatus, fault_line};
    case XFault::Clear:
      break;
  }
}

bool x_requests_succeed(Display* display, const std::function<void()>& requests) {
  XSync(display, False);  // errors of earlier requests are not these ones'
  request_failed = false;
  const XErrorHandler previous = XSetErrorHandler(note_failure);
  requests();
  // Requests are buffered and their errors arrive late. Without this round trip a failure could
  // reach the previous handler, and the result would be true.
  XSync(display, False);
  XSetErrorHandler(previous);
  return !request_failed;
}

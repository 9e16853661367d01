#pragma once
// Xlib reports an X error, and a lost connection, in several lines and ends the process.
// While a window shows they are the frontend's instead: an error about the window drawn in
// means someone took it away (a daemon at unlock), any other is said in one line, and a
// lost connection is one line and exit 1. Apart, as Xlib's macros clash with ordinary
// names.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's Display

// The prefix of the lines said for an X error or a lost display.
void say_x_faults_as(std::string_view prefix);

// Takes Xlib's errors over for the displays now open; `window` is the one drawn in (0: a
// window of the frontend's own, which cannot go away unasked). A lost connection ends the
// process at once, quietly with the end signal's status once one came.
void watch_x_errors(std::uint64_t window);

// Ends the run on what Xlib reported: quietly with 0 when the window drawn in went away,
// with the fault's line and 1 on any other error (throws RunStopped); nothing while clear.
void end_on_x_fault();

// Whether `requests` on `display` went through without an X error; what they would have
// reported is dropped. For the requests an X mode tries before it knows they work.
bool x_requests_succeed(_XDisplay* display, const std::function<void()>& requests);

#pragma once
// The X window an X mode draws in, through Xlib: its events and its image. Apart from the
// frontend, as Xlib's macros clash with ordinary names.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame/frame_painter.h"
#include "platform/window_config.h"
#include "platform/window_shared/pointer_slack.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's Display
struct _XGC;       // NOLINT(bugprone-reserved-identifier): Xlib's GC
union _XEvent;     // NOLINT(bugprone-reserved-identifier): Xlib's XEvent
class X11Image;
class X11Scaler;

// What the window's events said since they were last read.
struct X11Events {
  bool exposed = false;  // the window needs its picture again
  bool gone = false;     // the window was destroyed
  bool input = false;    // in a window of our own: a key, a click, or the pointer moved
  bool closed = false;   // in a window of our own: the window manager asked to close it
};

class X11Window {
 public:
  // Opens the display and finds the window `config` names (the root for Root), or makes a
  // full-screen one of our own titled `title` (FullScreen), with Xlib's errors the
  // frontend's (platform/window_shared/x11_errors.h). Throws std::runtime_error when the
  // display cannot be opened or there is no such window.
  X11Window(const WindowConfig& config, const std::string& title);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // The connection's descriptor, for poll.
  int connection() const;
  // Whether events wait that were already read from the connection.
  bool events_waiting();
  // Takes the events read already into `events`, and first those the connection holds
  // where `read_connection` (poll found it readable): a look at an empty connection is a
  // system call, and the saver looks after every step.
  void read_events(X11Events& events, bool read_connection);

  // Whether the window has any pixels.
  bool has_area() const { return width_ > 0 && height_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Whether the server scales the picture (RENDER): the image is then of the picture's own
  // size, else of the window's.
  bool scales() const { return scales_; }

  // The image's pixels, width x height; `fresh` when the image was made anew.
  PixelRows pixels(int width, int height, bool& fresh);
  // Sends `area` of the image to the window, where the server does not scale.
  void put(const FrameArea& area);
  // Where the server scales: sends the image where it was `painted`, and draws it into the
  // window's 4:3 area, black around it where `whole`; `text` smaller than its own size is
  // smoothed, so that its thin lines still show.
  void draw_scaled(bool painted, bool whole, bool text);
  // Whether frames go through shared memory; known once an image was made.
  bool shares_memory() const;

 private:
  // Black where the picture is not, inside the window.
  void fill_around(const FrameArea& area);

  // Whether an event of the pointer's is input: a click, or a move beyond the slack.
  bool pointer_input(const _XEvent& event);

  _XDisplay* display_ = nullptr;
  std::uint64_t window_ = 0;
  std::uint64_t close_request_ = 0;  // in a window of our own: WM_DELETE_WINDOW
  bool mouse_is_key_ = false;
  PointerSlack pointer_;
  _XGC* gc_ = nullptr;
  int width_ = 0, height_ = 0;  // the window's, as its last configuration said
  bool shm_ = false;            // the server offers MIT-SHM
  bool scales_ = false;         // the server offers RENDER for the window
  std::unique_ptr<X11Scaler> scaler_;
  std::unique_ptr<X11Image> image_;
};

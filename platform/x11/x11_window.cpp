/*
 * Opens an X connection, finds or makes the window, turns its events into flags and sends it the
 * picture. pixels() has to run before put() or draw_scaled(), since it makes the image they send
 * and, where the server scales, the pixmap the image goes to. A resize only changes width_ and
 * height_ in read_events(); the image is remade when pixels() is next asked for another size. Both
 * ways of sending end with finish(), so the caller may paint the next frame into the same pixels.
 */
#include "platform/x11/x11_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <stdexcept>

#include "platform/window_shared/x11_errors.h"
#include "platform/window_shared/x11_target.h"
#include "platform/x11/x11_full_screen.h"
#include "platform/x11/x11_image.h"
#include "platform/x11/x11_scaler.h"

namespace {

// No keys in a daemon's window or on the root: they are the daemon's, which ends its hacks
// with a signal.
constexpr long kEventMask = ExposureMask | StructureNotifyMask;

}  // namespace

// Paints four strips: above and below over the full width, left and right only as high as the
// area, so they do not overlap. An area of 800x600 at (100, 0) in a 1000x600 window gives two
// strips of height 0 and two 100 wide. The area must lie inside the window, as a negative size
// would wrap in the cast to unsigned short.
void X11Window::fill_around(const FrameArea& area) {
  // Black is worked out from the image's pixel layout, so an image must exist by now.
  XSetForeground(display_, gc_, pixel_of(image_->rows().layout, 0, 0, 0));
  XRectangle around[] = {
      {0, 0, static_cast<unsigned short>(width_), static_cast<unsigned short>(area.y)},
      {0, static_cast<short>(area.y + area.h), static_cast<unsigned short>(width_),
       static_cast<unsigned short>(height_ - area.y - area.h)},
      {0, static_cast<short>(area.y), static_cast<unsigned short>(area.x),
       static_cast<unsigned short>(area.h)},
      {static_cast<short>(area.x + area.w), static_cast<short>(area.y),
       static_cast<unsigned short>(width_ - area.x - area.w), static_cast<unsigned short>(area.h)},
  };
  XFillRectangles(display_, window_, gc_, around, 4);
}

X11Window::X11Window(const WindowConfig& config, const std::string& title)
    : display_(XOpenDisplay(nullptr)), mouse_is_key_(config.mouse_is_key) {
  if (display_ == nullptr) {
    throw std::runtime_error("cannot open the X display " + x11_display_name());
  }
  const bool own = config.placement == WindowConfig::Placement::FullScreen;
  if (own) {
    const X11FullScreen made = make_full_screen_window(display_, title);
    window_ = made.window;
    close_request_ = made.close_request;
  } else {
    try {
      window_ = x11_target_window(display_, config);
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the connection is
      // closed here.
      XCloseDisplay(display_);
      throw;
    }
    XSelectInput(display_, window_, kEventMask);
  }
  watch_x_errors(own ? 0 : window_);  // ours goes only when we let it
  shm_ = XShmQueryExtension(display_) == True;
  scales_ = X11Scaler::available(display_, window_);
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  XWindowAttributes attributes;
  // The starting size; later ones come with ConfigureNotify. If the query fails both stay 0 and
  // has_area() is false.
  if (XGetWindowAttributes(display_, window_, &attributes) != 0) {
    width_ = attributes.width;
    height_ = attributes.height;
  }
}

X11Window::~X11Window() {
  // Image and scaler go before the display is closed: the scaler's destructor still sends requests
  // on it, and members left to themselves would be destroyed after this body.
  image_.reset();
  scaler_.reset();
  XFreeGC(display_, gc_);
  XCloseDisplay(display_);
}

int X11Window::connection() const {
  return ConnectionNumber(display_);
}

bool X11Window::pointer_input(const XEvent& event) {
  if (!mouse_is_key_) return false;
  // Called for ButtonPress and MotionNotify alone; the test for a click comes first, so xmotion is
  // read only from a motion event.
  return event.type == ButtonPress || pointer_.moved_beyond(event.xmotion.x, event.xmotion.y);
}

bool X11Window::events_waiting() {
  // QueuedAlready looks at Xlib's own queue, without a system call.
  return XEventsQueued(display_, QueuedAlready) > 0;
}

// Flags are set here and not cleared, so the caller starts from a fresh X11Events or clears them
// itself.
void X11Window::read_events(X11Events& events, bool read_connection) {
  if (read_connection) XEventsQueued(display_, QueuedAfterReading);
  while (XEventsQueued(display_, QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case Expose:
        events.exposed = true;
        break;
      case ConfigureNotify:
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        // The picture's place depends on the window's size, so a new configuration asks for a
        // redraw even if no Expose follows.
        events.exposed = true;
        break;
      case DestroyNotify:
        events.gone = events.gone || event.xdestroywindow.window == window_;
        break;
      case KeyPress:
        events.input = true;
        break;
      case ButtonPress:
      case MotionNotify:
        events.input = events.input || pointer_input(event);
        break;
      case ClientMessage:
        events.closed =
            events.closed || static_cast<std::uint64_t>(event.xclient.data.l[0]) == close_request_;
        break;
      default:
        break;
    }
  }
}

PixelRows X11Window::pixels(int width, int height, bool& fresh) {
  fresh = !image_ || image_->width() != width || image_->height() != height;
  if (fresh) {
    const bool shared = image_ ? image_->shared() : shm_;  // a failed attach is not tried again
    // The old image goes first: where the server scales, it was made for the pixmap that is freed
    // next.
    image_.reset();
    try {
      if (scales_) {
        scaler_.reset();
        scaler_ = std::make_unique<X11Scaler>(display_, window_, width, height);
      }
      // With scaling the image is sent to the scaler's pixmap and reaches the window through
      // draw_scaled(); without it, straight to the window.
      const Drawable target = scales_ ? scaler_->pixmap() : window_;
      image_ = std::make_unique<X11Image>(display_, window_, target, width, height, shared);
    } catch (const std::runtime_error&) {
      end_on_x_fault();  // the window went away meanwhile
      throw;
    }
  }
  return image_->rows();
}

void X11Window::put(const FrameArea& area) {
  image_->put(area);
  image_->finish();
}

void X11Window::draw_scaled(bool painted, bool whole, bool text) {
  // When nothing was painted the pixmap still holds the last picture, so an exposed window is
  // redrawn without sending the pixels again.
  if (painted) image_->put(FrameArea{0, 0, image_->width(), image_->height()});
  const FrameArea area = aspect_area(width_, height_);
  if (whole) fill_around(area);
  // One shorter side is enough: a 640x400 image in a 600x450 area is smaller by its width, and its
  // text is smoothed.
  const bool smaller = area.w < image_->width() || area.h < image_->height();
  // A window a few pixels high has no 4:3 part to scale into: only black.
  if (area.w > 0 && area.h > 0) scaler_->draw(area, text && smaller);
  image_->finish();
}

bool X11Window::shares_memory() const {
  return image_ && image_->shared();
}

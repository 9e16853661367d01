/*
 * Wraps one Xlib connection, held from constructor to destructor, through which tests make
 * windows, read pixels and send events. The handle is a void* so that the header needs no Xlib,
 * and as_display turns it back. Methods that change something end with XSync, so the server has
 * handled the request before the test looks at the result through another client.
 */
#include "tests/quivelon/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace {

Display* as_display(void* d) {
  return static_cast<Display*>(d);
}

}  // namespace

XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
  // Throwing here means the destructor never runs, so XCloseDisplay is not given a null display.
  if (!display_) throw std::runtime_error("cannot open X display " + name);
}

XDisplay::~XDisplay() {
  XCloseDisplay(as_display(display_));
}

XWindowId XDisplay::root() const {
  return DefaultRootWindow(as_display(display_));
}

XWindowId XDisplay::make_window(const Area& a) {
  Display* d = as_display(display_);
  const Window w =
      XCreateSimpleWindow(d, DefaultRootWindow(d), a.x, a.y, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void XDisplay::destroy_window(XWindowId w) {
  Display* d = as_display(display_);
  XDestroyWindow(d, w);
  XSync(d, False);
}

void XDisplay::clear(XWindowId w) {
  Display* d = as_display(display_);
  XClearWindow(d, w);
  XSync(d, False);
}

void XDisplay::scribble(XWindowId w) {
  Display* d = as_display(display_);
  XWindowAttributes attributes;
  XGetWindowAttributes(d, w, &attributes);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, WhitePixel(d, DefaultScreen(d)));
  XFillRectangle(d, w, gc, 0, 0, static_cast<unsigned>(attributes.width),
                 static_cast<unsigned>(attributes.height));
  XFreeGC(d, gc);
  // Drawing over a window causes no Expose by itself, so one covering the whole window is sent by
  // hand to the clients that selected ExposureMask.
  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = w;
  expose.xexpose.width = attributes.width;
  expose.xexpose.height = attributes.height;
  XSendEvent(d, w, False, ExposureMask, &expose);
  XSync(d, False);
}

std::vector<unsigned long> XDisplay::grab(XWindowId w, const Area& a) {
  XImage* image = XGetImage(as_display(display_), w, a.x, a.y, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (!image) return pixels;
  // Rows go from top to bottom, so pixel (x, y) of the area ends up at index y * width + x.
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

XWindowId XDisplay::find_window(const std::string& name) {
  Display* d = as_display(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XWindowId found = 0;
  // Only direct children of the root are searched, and the first whose title matches exactly wins.
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) != 0 && title != nullptr) {
      if (name == title) found = children[i];
      // Xlib allocates each title, so it is freed whether or not it matched.
      XFree(title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void XDisplay::ask_to_close(XWindowId w) {
  Display* d = as_display(display_);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 makes Xlib take the data as longs, the form in which WM_PROTOCOLS carries its atom
  // and timestamp.
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &close);
  XSync(d, False);
}

void XDisplay::move_pointer(int dx, int dy) {
  Display* d = as_display(display_);
  // With no destination window, XWarpPointer takes dx and dy as offsets from the current position.
  XWarpPointer(d, None, None, 0, 0, 0, 0, dx, dy);
  XSync(d, False);
}

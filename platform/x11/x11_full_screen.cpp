/*
 * Creates a borderless window the size of the default screen and sets it up in full before mapping
 * it. Title, close protocol, full-screen state and cursor all go to the server first, so a window
 * manager finds them when the window appears. The caller gets the window with the atom that marks
 * a close request.
 */
#include "platform/x11/x11_full_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Keys, buttons and moves end the saver; exposure and size are drawn for.
constexpr long kEventMask =
    ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | PointerMotionMask;

// Writes the state property directly, which window managers read when a window is mapped. Once it
// is mapped they expect a client message to the root instead, so this must run before XMapRaised.
void ask_for_full_screen(Display* display, Window window) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&full), 1);  // NOLINT
}

void hide_pointer(Display* display, Window window) {
  const Pixmap empty = XCreatePixmap(display, window, 1, 1, 1);
  XColor black{};
  const Cursor none = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
  XDefineCursor(display, window, none);
  // The server keeps the cursor while the window uses it, so both ids can be freed here.
  XFreeCursor(display, none);
  XFreePixmap(display, empty);
}

}  // namespace

X11FullScreen make_full_screen_window(Display* display, const std::string& title) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  // Selected at creation, so the first exposure after mapping is not missed.
  attributes.event_mask = kEventMask;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0,
                    static_cast<unsigned>(DisplayWidth(display, screen)),
                    static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, title.c_str());
  // Without this protocol a window manager may close the window by cutting the whole X connection.
  Atom close_request = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &close_request, 1);
  ask_for_full_screen(display, window);
  hide_pointer(display, window);
  XMapRaised(display, window);
  return X11FullScreen{window, close_request};
}

/*
 * Holds the image a frame is painted into and sends areas of it to a drawable. The constructor
 * tries shared memory if asked to and falls back to memory owned by plain_; rows() exposes the
 * pixels with their layout, and put() sends them by the matching route. With shared memory the
 * server may read the pixels after put() has returned, so they should stay unchanged until
 * finish() returns.
 */
#include "platform/x11/x11_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <stdexcept>

#include "platform/window_shared/x11_errors.h"

X11Image::X11Image(Display* display, Window window, Drawable target, int width, int height,
                   bool shared)
    : display_(display), target_(target), gc_(XCreateGC(display, target, 0, nullptr)) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    throw std::runtime_error("cannot read the window's pixel format");
  }
  if (!shared || !attach(attributes.visual, attributes.depth, width, height)) {
    make_plain(attributes.visual, attributes.depth, width, height);
  }
}

X11Image::~X11Image() {
  if (shared()) {
    XShmDetach(display_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  } else if (image_ != nullptr) {
    // XDestroyImage frees the data it finds, which the vector would then free a second time.
    image_->data = nullptr;  // the vector's
    XDestroyImage(image_);
  }
  XFreeGC(display_, gc_);
}

bool X11Image::attach(Visual* visual, int depth, int width, int height) {
  XImage* image =
      XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  const auto bytes =
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
  shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory = shm_.shmid < 0 ? nullptr : shmat(shm_.shmid, nullptr, 0);
  // Null means shmget gave no segment; shmat reports its own failure as the address -1.
  if (memory == nullptr ||
      memory == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    shm_ = {};
    return false;
  }
  shm_.shmaddr = image->data = static_cast<char*>(memory);
  shm_.readOnly = False;
  // A server that cannot reach the segment, as on another machine, answers with an X error. The
  // check's closing sync also means the server has attached before the segment is marked for
  // removal.
  const bool attached = x_requests_succeed(display_, [&] { XShmAttach(display_, &shm_); });
  // Gone once both sides let go, however the process ends.
  shmctl(shm_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    XDestroyImage(image);
    shmdt(memory);
    shm_ = {};
    return false;
  }
  image_ = image;
  return true;
}

void X11Image::make_plain(Visual* visual, int depth, int width, int height) {
  image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image_ == nullptr) throw std::runtime_error("cannot make the window's image");
  // Xlib pads each row to 32 bits, so the size comes from bytes_per_line: five pixels of 24 bits
  // take 16 bytes, not 15. The image keeps a bare pointer into the vector, which must not be
  // resized while the image lives.
  plain_.resize(static_cast<std::size_t>(image_->bytes_per_line) *
                static_cast<std::size_t>(height));
  image_->data = plain_.data();
}

PixelRows X11Image::rows() const {
  return PixelRows{
      reinterpret_cast<std::uint8_t*>(image_->data),  // NOLINT
      image_->width, image_->height, static_cast<std::size_t>(image_->bytes_per_line),
      PixelLayout{image_->bits_per_pixel / 8, static_cast<std::uint32_t>(image_->red_mask),
                  static_cast<std::uint32_t>(image_->green_mask),
                  static_cast<std::uint32_t>(image_->blue_mask)}};
}

void X11Image::put(const FrameArea& area) {
  const auto w = static_cast<unsigned>(area.w), h = static_cast<unsigned>(area.h);
  if (shared()) {
    // False asks for no completion event; finish() does the waiting instead.
    XShmPutImage(display_, target_, gc_, image_, area.x, area.y, area.x, area.y, w, h, False);
  } else {
    XPutImage(display_, target_, gc_, image_, area.x, area.y, area.x, area.y, w, h);
  }
}

void X11Image::finish() {
  XSync(display_, False);
}

// Moves a pointer in the Wayland compositor that WAYLAND_DISPLAY names, through wlroots'
// virtual-pointer protocol: a headless sway has no input devices, so nothing else can.
//
//   virtual_pointer DX DY
//
// moves it by (DX, DY) and back ten times, 100 ms apart, on a pointer device that lives as
// long as the run: a client sees the new device, binds its pointer and then gets the moves.
// Exit status 0 once the compositor has taken every move; 1, with a line on stderr, when there
// is no compositor or it offers no virtual pointers.

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The protocol's two interfaces, as libwayland-client marshals them (no events: it sends
// none). Their requests in the protocol's order, whose index is the opcode.
extern const wl_interface kPointer;

const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kPointer};
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

enum PointerRequest : std::uint32_t { kMotion = 0, kFrame = 4, kDestroy = 8 };
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "2uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kPointer = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};

constexpr int kMoves = 10;
constexpr auto kInterval = std::chrono::milliseconds(100);

struct Globals {
  void* manager = nullptr;
  void* seat = nullptr;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  auto* found = static_cast<Globals*>(data);
  if (std::strcmp(interface, kManager.name) == 0 && found->manager == nullptr) {
    found->manager = wl_registry_bind(registry, name, &kManager, 1);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && found->seat == nullptr) {
    found->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

int fail(const char* why) {
  std::fprintf(stderr, "virtual_pointer: %s\n", why);
  return 1;
}

// One move and the frame that ends it, as a mouse reports it.
void move(wl_proxy* pointer, std::uint32_t time, int dx, int dy) {
  wl_proxy_marshal_flags(pointer, kMotion, nullptr, 1, 0, time, wl_fixed_from_int(dx),
                         wl_fixed_from_int(dy));
  wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
}

int move_and_back(wl_display* display, const Globals& found, int dx, int dy) {
  if (found.manager == nullptr) return fail("the compositor offers no virtual pointers");
  auto* pointer = wl_proxy_marshal_flags(static_cast<wl_proxy*>(found.manager), 0, &kPointer, 1, 0,
                                         found.seat, nullptr);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMoves; ++i) {
    std::this_thread::sleep_for(kInterval);
    const auto time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const int sign = i % 2 == 0 ? 1 : -1;  // there and back: never stuck at an edge
    move(pointer, static_cast<std::uint32_t>(time.count()), sign * dx, sign * dy);
    if (wl_display_roundtrip(display) < 0) return fail("the compositor went away");
  }
  wl_proxy_marshal_flags(pointer, kDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
  return wl_display_roundtrip(display) < 0 ? fail("the compositor went away") : 0;
}

int run(wl_display* display, int dx, int dy) {
  Globals found;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &found);
  const int status = wl_display_roundtrip(display) < 0 ? fail("the compositor did not answer")
                                                       : move_and_back(display, found, dx, dy);
  // Every proxy goes before the connection: a sanitizer build checks for leaks.
  for (void* bound : {found.manager, found.seat}) {
    if (bound != nullptr) wl_proxy_destroy(static_cast<wl_proxy*>(bound));
  }
  wl_registry_destroy(registry);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: virtual_pointer DX DY");
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return fail("cannot connect to the Wayland display");
  const int status = run(display, std::atoi(argv[1]), std::atoi(argv[2]));
  wl_display_disconnect(display);
  return status;
}

#include "tests/terminal_matrix/wayland_screen.h"

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace matrix {

namespace {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest visible window under `node` in sway's tree, tiled or floating.
void find_largest_view(const nlohmann::json& node, std::optional<Rect>& best) {
  if (node.contains("app_id") && node.value("visible", false)) {
    const nlohmann::json& r = node["rect"];
    const Rect here{r["x"], r["y"], r["width"], r["height"]};
    if (!best || here.width * here.height > best->width * best->height) best = here;
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children)) continue;
    for (const nlohmann::json& child : node[children]) find_largest_view(child, best);
  }
}

std::optional<Rect> terminal_window(const SwaySession& sway) {
  const std::optional<std::string> tree = sway.message({"-t", "get_tree"});
  if (!tree) return std::nullopt;
  const nlohmann::json root = nlohmann::json::parse(*tree, nullptr, false);
  if (root.is_discarded()) return std::nullopt;
  std::optional<Rect> best;
  find_largest_view(root, best);
  return best;
}

}  // namespace

std::optional<Image> parse_ppm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  if (!in || magic != "P6" || max != 255 || width <= 0 || height <= 0) return std::nullopt;
  in.get();  // the one whitespace byte before the pixels
  const auto start = static_cast<std::size_t>(in.tellg());
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (bytes.size() - start != count * 3) return std::nullopt;
  Image image{width, height, {}};
  image.pixels.reserve(count);
  for (std::size_t i = start; i < bytes.size(); i += 3) {
    image.pixels.push_back(Rgb8{static_cast<std::uint8_t>(bytes[i]),
                                static_cast<std::uint8_t>(bytes[i + 1]),
                                static_cast<std::uint8_t>(bytes[i + 2])});
  }
  return image;
}

std::optional<Image> WaylandScreen::grab_terminal() const {
  const std::optional<Rect> w = terminal_window(sway_);
  if (!w || w->width <= 0 || w->height <= 0) return std::nullopt;
  const std::string geometry = std::to_string(w->x) + "," + std::to_string(w->y) + " " +
                               std::to_string(w->width) + "x" + std::to_string(w->height);
  // PPM to standard output: nothing to compress or decompress on every poll.
  const ChildExit shot =
      run_child("grim", {"-t", "ppm", "-g", geometry, "-"}, "/", sway_.client_environment());
  if (shot.status != 0) return std::nullopt;
  return parse_ppm(shot.out);
}

bool WaylandScreen::type(const std::string& keysym) {
  // Each wtype brings a virtual keyboard with a keymap of its own; a key sent at once after
  // it is now and then lost (1 in 6 here), one sent 30 ms later never was, under load too.
  return run_child("wtype", {"-s", "100", "-k", keysym}, "/", sway_.client_environment()).status ==
         0;
}

}  // namespace matrix

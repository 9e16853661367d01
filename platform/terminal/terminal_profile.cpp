/*
 * Chooses what to ask a terminal, turns the answers into the session's choices, and prints the
 * result. probe_request comes before the probe and works from the environment and the
 * configuration alone. Once the replies are in, detect_terminal settles colours, cell size, pixel
 * protocol and graphics mode in that order, as later choices read earlier ones. format_profile
 * only reads the finished profile. Nothing is kept between calls, and the terminal itself is not
 * touched here.
 */
#include "platform/terminal/terminal_profile.h"

#include <string_view>

#include "platform/safe_text.h"

namespace terminal {
namespace {

PixelAsking pixel_asking(const HostFacts& host, const TerminalConfig& config,
                         const WindowSize& window) {
  PixelAsking asking;
  asking.strings = !host.in_tmux && !host.in_screen;
  // TERM can name a multiplexer while TMUX and STY are both unset, as over SSH. Strings then stay
  // allowed, but with this condition on them.
  asking.strings_need_sixel = names_multiplexer(host.term);
  asking.sixel_forced = config.graphics == GraphicsMode::Sixel;
  asking.window = window;
  // Only where nothing already says true colour, and the depth is left to detection.
  asking.true_colour =
      !config.colours && choose_colour_depth(std::nullopt, host) != ColourDepth::TrueColour;
  return asking;
}

std::string_view protocol_name(PixelProtocol pixels) {
  switch (pixels) {
    case PixelProtocol::Kitty:
      return "kitty";
    case PixelProtocol::Sixel:
      return "sixel";
    case PixelProtocol::None:
      return "none";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new protocol is not handled above.
  return "?";
}

std::string yes_no(bool value) {
  return value ? "yes" : "no";
}

std::string size_text(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Serves the text area and the cell sizes alike: the type needs only width and height.
template <typename Size>
std::string pixels_or_none(const std::optional<Size>& size) {
  return size ? size_text(size->width, size->height) + " pixels" : "none";
}

// A reply that came but was empty is not the same as "none", which means that no reply came.
std::string reply_or_none(const std::optional<std::string>& reply) {
  return reply ? safe_text(*reply) : "none";
}

// The environment variables come first, and TERM is looked at only when neither is set. With both
// set the text is "tmux (TMUX set), GNU screen (STY set)".
std::string multiplexer(const HostFacts& host) {
  std::string out;
  if (host.in_tmux) out = "tmux (TMUX set)";
  if (host.in_screen) out += out.empty() ? "GNU screen (STY set)" : ", GNU screen (STY set)";
  if (out.empty()) out = names_multiplexer(host.term) ? "named by TERM" : "none";
  return out;
}

std::string table_read(const ProbeReplies& replies) {
  // Keeps a probe that never ran apart from one that ran and read nothing, which prints 0.
  if (!replies.table_asked) return "not asked";
  return std::to_string(replies.saved.size());
}

std::string table_change(const ProbeReplies& replies) {
  if (!replies.table_asked) return "not asked";
  if (!replies.proven) return "not read back";
  return *replies.proven == ColourSyntax::Hash ? "read back as #rrggbb" : "read back as rgb:";
}

std::string window_text(const WindowSize& window) {
  return size_text(window.cols, window.rows) + " cells, " +
         size_text(window.xpixel, window.ypixel) + " pixels";
}

std::string registers_text(const PixelReplies& pixels) {
  if (!pixels.colour_registers) return "none";
  return std::to_string(*pixels.colour_registers);
}

// An empty value leaves no trailing space: "colorterm" with no value becomes "colorterm:".
void line(std::string& out, std::string_view name, const std::string& value) {
  out.append(name).append(":");
  if (!value.empty()) out.append(" ").append(value);
  out.append("\n");
}

}  // namespace

ProbeRequest probe_request(const HostFacts& host, const TerminalConfig& config,
                           const WindowSize& window) {
  ProbeRequest request;
  request.palette = !config.ask_nothing && palette_probe_needed(config.graphics);
  // Set whether or not the palette probe is wanted; the two save flags matter only when it runs.
  request.save_table = !host.in_tmux;
  // Stricter than the table: inside GNU screen the entries are saved but the default colours are
  // not.
  request.save_defaults = !host.in_tmux && !host.in_screen;
  if (!config.ask_nothing && pixel_probe_needed(config.graphics)) {
    request.pixels = pixel_asking(host, config, window);
  }
  return request;
}

TerminalProfile detect_terminal(const ProbeReplies& replies, const HostFacts& host,
                                const TerminalConfig& config) {
  TerminalProfile profile;
  profile.host = host;
  profile.replies = replies;
  // One sign of life is enough. Inside tmux no entries are saved, so a change read back must count
  // alone; a table asked about with neither result counts as unanswered.
  profile.table_answered = !replies.table_asked || replies.proven || !replies.saved.empty();
  // A configured depth wins: the colour read back counts only where config.colours is empty.
  profile.colours = replies.pixels.true_colour && !config.colours
                        ? ColourChoice{ColourDepth::TrueColour, "DECRQSS read a 24-bit colour back"}
                        : choose_colours(config.colours, host, profile.table_answered);
  // Without a cell size the protocol keeps its default of None, whatever the pixel replies say.
  profile.cell = cell_size(replies.pixels, replies.window);
  // Pixels even where the picture does not fit yet: cells show it until the window grows.
  if (profile.cell) profile.pixels = choose_pixel_protocol("auto", replies.pixels);
  // Comes last because it reads the depth and the protocol settled above.
  profile.graphics = choose_graphics_mode(config.graphics, host, replies.proven.has_value(),
                                          profile.colours.depth, profile.pixels);
  return profile;
}

std::string format_profile(const TerminalProfile& profile) {
  const HostFacts& host = profile.host;
  const ProbeReplies& replies = profile.replies;
  const PixelReplies& pixels = replies.pixels;
  std::string out;
  line(out, "term", safe_text(host.term));
  line(out, "terminfo colours", std::to_string(host.terminfo_colours));
  line(out, "terminfo direct", yes_no(host.terminfo_direct));
  line(out, "colorterm", safe_text(host.colorterm));
  line(out, "multiplexer", multiplexer(host));
  line(out, "window", window_text(replies.window));
  line(out, "device attributes", reply_or_none(pixels.attributes_reply));
  line(out, "sixel attribute", yes_no(pixels.sixel));
  line(out, "colour table entries read", table_read(replies));
  line(out, "colour table change", table_change(replies));
  line(out, "decrqss sgr", reply_or_none(pixels.setting_reply));
  line(out, "true colour read back", yes_no(pixels.true_colour));
  line(out, "text area", pixels_or_none(pixels.text_area));
  line(out, "cell reported", pixels_or_none(pixels.cell));
  // The size the session uses, worked out from the replies and the window; the line before it
  // shows only what the terminal reported, so the two can differ.
  line(out, "cell size", pixels_or_none(profile.cell));
  line(out, "kitty", reply_or_none(pixels.kitty_reply));
  line(out, "sixel registers reply", reply_or_none(pixels.registers_reply));
  line(out, "sixel registers", registers_text(pixels));
  line(out, "sixel refused", yes_no(pixels.sixel_refused));
  line(out, "pixels", std::string(protocol_name(profile.pixels)));
  line(out, "colors",
       std::string(depth_name(profile.colours.depth)) + " (" + std::string(profile.colours.reason) +
           ")");
  line(out, "graphics",
       std::string(graphics_name(profile.graphics.graphics)) + " (" +
           std::string(profile.graphics.reason) + ")");
  return out;
}

}  // namespace terminal

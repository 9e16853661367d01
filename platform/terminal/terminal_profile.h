#pragma once
// What the probe found, as one value: the terminal's replies and the environment in, every
// choice the session makes out, each with its reason. Pure, so it is tested from the
// recorded replies of real terminals; printed by --print-terminal.

#include <functional>
#include <optional>
#include <string>

#include "platform/terminal/capabilities.h"
#include "platform/terminal/pixel_probe.h"
#include "platform/terminal/terminal.h"

namespace terminal {

struct ProbeRequest {
  bool palette = false;               // the colour-table probe
  bool save_table = false;            // its first round reads every entry
  bool save_defaults = false;         // and the default colours
  std::optional<PixelAsking> pixels;  // the pixel probe, its first round with the palette's
  // Runs before a round asks for 256 colour registers: the exit must set them back.
  std::function<void()> on_register_request;
};

// What each query got back, or nothing.
struct ProbeReplies {
  bool table_asked = false;            // the colour-table probe ran
  std::optional<ColourSyntax> proven;  // the syntax a change read back in; none: not seen
  SavedColours saved;                  // the entries read before any change
  PixelReplies pixels;                 // empty where the pixel probe did not run
  WindowSize window;                   // TIOCGWINSZ once the probe is over
};

struct TerminalProfile {
  HostFacts host;
  ProbeReplies replies;
  bool table_answered = true;  // where nothing was asked, nothing says otherwise
  ColourChoice colours;
  std::optional<CellSize> cell;
  PixelProtocol pixels = PixelProtocol::None;
  GraphicsChoice graphics;
};

// The queries worth sending for `config` in this environment; `window`: TIOCGWINSZ now.
ProbeRequest probe_request(const HostFacts& host, const TerminalConfig& config,
                           const WindowSize& window);

TerminalProfile detect_terminal(const ProbeReplies& replies, const HostFacts& host,
                                const TerminalConfig& config);

// One "name: value" line each; what came from outside is made safe to print.
std::string format_profile(const TerminalProfile& profile);

}  // namespace terminal

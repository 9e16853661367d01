/*
 * Cuts the terminal's byte stream into escape sequences, parses the replies among them and decides
 * from these what to ask next and which pixel protocol to use. PixelProbe works in rounds:
 * next_round() picks a round from the replies so far and returns its queries, feed() gathers bytes
 * into whole sequences, and on_sequence() stores what it recognises in replies_ until a DA1 reply
 * ends the round. A round must be started before its bytes are fed, since feed() drops input
 * before the first round and after a round is answered. The closing free functions hold no state
 * and judge the collected replies and window sizes.
 */
#include "platform/terminal/pixel_probe.h"

#include <algorithm>
#include <charconv>

#include "platform/terminal/kitty_render.h"

namespace terminal {
namespace {

// Longer than any reply we ask for: a piece that never ends is dropped, not kept.
constexpr std::size_t kLongestReply = 4096;
// Parameters are clamped here after each digit, so the next step reaches at most 10,000,009 and an
// endless run of digits cannot overflow an int.
constexpr int kLargestParameter = 1'000'000;
// Negative, so an empty parameter stays distinct from an explicit 0.
constexpr int kAbsent = -1;
constexpr int kSixelAttribute = 4;
constexpr int kTextAreaPixels = 4;
constexpr int kCellPixels = 6;

// The length of the escape sequence `s` starts with, 0 while it is incomplete. CSI ends
// in a final byte; OSC, APC, DCS, PM and SOS in ST (OSC also in BEL); an ESC and one more
// byte (Alt and a key) are two.
std::size_t sequence_length(std::string_view s) {
  // A lone ESC may still become any sequence, so it counts as incomplete.
  if (s.size() < 2) return 0;
  if (s[1] == '[') {
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (s[i] >= 0x40 && s[i] <= 0x7E) return i + 1;
    }
    return 0;
  }
  if (std::string_view("]_P^X").find(s[1]) == std::string_view::npos) return 2;
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (s[i] == kBel && s[1] == ']') return i + 1;
    // An ESC without a backslash after it breaks the string off: the length stops short of that
    // ESC, so the next sequence starts there. An ESC that is the last byte so far decides nothing,
    // and the result is 0 until more comes.
    if (s[i] == kEsc && i + 1 < s.size()) return s[i + 1] == '\\' ? i + 2 : i;
  }
  return 0;
}

struct Csi {
  char marker = 0;          // '?' or none
  std::vector<int> params;  // kAbsent where empty
  char final = 0;
};

// Expects one whole sequence, as sequence_length() cuts it: the last byte is taken as the final
// one without being checked, and callers compare it. ESC [ 6 ; 16 ; 8 t gives params {6, 16, 8}
// and final 't'; any byte but digits and semicolons in between rejects the sequence.
std::optional<Csi> parse_csi(std::string_view s) {
  if (s.size() < 3 || s[0] != kEsc || s[1] != '[') return std::nullopt;
  Csi csi;
  std::size_t i = 2;
  if (s[i] == '?') csi.marker = s[i++];
  int value = kAbsent;
  for (; i + 1 < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // max() turns kAbsent into 0 at the first digit, so "16" goes from -1 to 1 to 16.
      value = std::min(kLargestParameter, std::max(value, 0) * 10 + (c - '0'));
    } else if (c == ';') {
      csi.params.push_back(value);
      value = kAbsent;
    } else {
      return std::nullopt;
    }
  }
  // No semicolon follows the last parameter, so it is added here. This also leaves params with at
  // least one entry, kAbsent for a bare ESC [ c, which lets callers read params[0] unchecked.
  csi.params.push_back(value);
  csi.final = s.back();
  return csi;
}

bool positive(int v) {
  return v > 0;
}

// A colour no 256-colour terminal holds exactly, so a nearest index cannot pass for it.
constexpr Rgb8 kTrueColourTest{0x12, 0x34, 0x57};

std::string numbers(Rgb8 c, char separator) {
  return std::to_string(c.r) + separator + std::to_string(c.g) + separator + std::to_string(c.b);
}

// The foreground set, SGR asked back, and the attributes reset: nothing is drawn meanwhile.
std::string true_colour_test() {
  return std::string(kCsi) + "38;2;" + numbers(kTrueColourTest, ';') + "m" +
         std::string(kAskSgrSetting) + std::string(kSgrReset);
}

}  // namespace

std::optional<std::vector<int>> parse_device_attributes(std::string_view sequence) {
  const std::optional<Csi> csi = parse_csi(sequence);
  if (!csi || csi->marker != '?' || csi->final != 'c' || csi->params[0] == kAbsent) {
    return std::nullopt;
  }
  std::vector<int> attributes;
  // Starts at 1 to skip the class: CSI ? 62 ; 4 ; 22 c gives {4, 22}, and a terminal of class 4
  // does not pass for one with attribute 4.
  for (std::size_t i = 1; i < csi->params.size(); ++i) {
    if (csi->params[i] != kAbsent) attributes.push_back(csi->params[i]);
  }
  return attributes;
}

std::optional<KittyReply> parse_kitty_reply(std::string_view sequence) {
  if (!sequence.starts_with(kKittyGraphicsStart) || !sequence.ends_with(kStringTerminator)) {
    return std::nullopt;
  }
  const std::string_view body =
      sequence.substr(kKittyGraphicsStart.size(),
                      sequence.size() - kKittyGraphicsStart.size() - kStringTerminator.size());
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view keys = body.substr(0, semicolon);
  KittyReply reply;
  reply.message = std::string(body.substr(semicolon + 1));
  reply.ok = reply.message == "OK";
  bool has_id = false;
  for (std::size_t at = 0; at < keys.size();) {
    // The last key has no comma after it; its end is clamped to the end of the keys, and the step
    // past it ends the loop.
    const std::size_t comma = std::min(keys.find(',', at), keys.size());
    const std::string_view key = keys.substr(at, comma - at);
    if (key.starts_with("i=")) {
      const auto [end, error] = std::from_chars(key.data() + 2, key.data() + key.size(), reply.id);
      // The id counts only when the whole value is a number that fits 32 bits: "i=12x" and an
      // empty "i=" are turned down.
      has_id = error == std::errc() && end == key.data() + key.size();
    }
    at = comma + 1;
  }
  if (!has_id) return std::nullopt;
  return reply;
}

bool setting_carries_colour(std::string_view sequence, Rgb8 colour) {
  if (!sequence.starts_with(kSettingReplyStart) || !sequence.ends_with(kStringTerminator)) {
    return false;
  }
  const std::string_view body = sequence.substr(kSettingReplyStart.size());
  // The same colour may come back with semicolons, with colons, or with colons and an empty
  // colour-space field: 38;2;18;52;87, 38:2:18:52:87 or 38:2::18:52:87.
  for (const std::string& form : {"38;2;" + numbers(colour, ';'), "38:2:" + numbers(colour, ':'),
                                  "38:2::" + numbers(colour, ':')}) {
    const std::size_t at = body.find(form);
    if (at == std::string_view::npos) continue;
    const std::size_t end = at + form.size();
    // Whole numbers only: 38;2;18;52;87 must not pass for ...;8.
    const bool starts = at == 0 || body[at - 1] == ';';
    if (starts && end < body.size() && (body[end] == ';' || body[end] == 'm')) return true;
  }
  return false;
}

std::optional<WindowReport> parse_window_report(std::string_view sequence) {
  const std::optional<Csi> csi = parse_csi(sequence);
  if (!csi || csi->marker != 0 || csi->final != 't' || csi->params.size() != 3 ||
      !std::all_of(csi->params.begin(), csi->params.end(), [](int v) { return v >= 0; })) {
    return std::nullopt;
  }
  // Height comes before width, in the reply as in the struct: CSI 4 ; 600 ; 800 t is 800 wide and
  // 600 high. An empty field was rejected above as negative, but a zero passes and is left to the
  // caller.
  return WindowReport{csi->params[0], csi->params[1], csi->params[2]};
}

std::optional<GraphicsAttributes> parse_graphics_attributes(std::string_view sequence) {
  const std::optional<Csi> csi = parse_csi(sequence);
  // Item and status are required, values are not, so a reply that carries only an error status
  // still parses.
  if (!csi || csi->marker != '?' || csi->final != 'S' || csi->params.size() < 2 ||
      csi->params[0] == kAbsent || csi->params[1] == kAbsent) {
    return std::nullopt;
  }
  GraphicsAttributes a{csi->params[0], csi->params[1], {}};
  for (std::size_t i = 2; i < csi->params.size(); ++i) {
    if (csi->params[i] != kAbsent) a.values.push_back(csi->params[i]);
  }
  return a;
}

PixelProbe::PixelProbe(const PixelAsking& asking) : asking_(asking) {}

PixelProbe::Round PixelProbe::round_after() const {
  switch (round_) {
    case Round::None:
      return Round::Start;
    case Round::Start:
      // The second round is skipped when it would have nothing to ask.
      return registers_owed() || true_colour_owed() ? Round::Second : Round::Over;
    case Round::Second:
      if (replies_.kitty || replies_.sixel_refused || !replies_.colour_registers) {
        return Round::Over;
      }
      // A count of 16 leads to the request for 256; a count of 256 or more ends the probe.
      return *replies_.colour_registers < kSixelRegistersNeeded ? Round::SetRegisters : Round::Over;
    case Round::SetRegisters:
    case Round::Over:
      return Round::Over;
  }
  return Round::Over;
}

// The register count matters only if sixel may be used: kitty has not been accepted, DA1 or the
// setting speaks for sixel, and a cell size is known.
bool PixelProbe::registers_owed() const {
  return !replies_.kitty && (replies_.sixel || asking_.sixel_forced) &&
         cell_size(replies_, asking_.window).has_value();
}

// The test contains a DCS string, so it needs strings to get through. Behind a possible
// multiplexer it is not sent at all, even when DA1 lists sixel.
bool PixelProbe::true_colour_owed() const {
  return asking_.true_colour && asking_.strings && !asking_.strings_need_sixel;
}

std::string PixelProbe::queries_of(Round round) const {
  std::string out;
  // Asked at most once. A query held back at the start goes out later only if DA1 itself listed
  // sixel; registers_owed() alone would also be true for a forced setting, which proves nothing
  // about the terminal.
  const bool kitty_now =
      asking_.strings && !kitty_asked_ &&
      (round == Round::Start ? !asking_.strings_need_sixel : replies_.sixel && registers_owed());
  // Must stay first in the round's text: next_round() tells from the beginning of the string
  // whether the kitty query was sent.
  if (kitty_now) out += kitty_query(kKittyQueryId);
  if (round == Round::Start) {
    out += kAskTextAreaPixels;
    out += kAskCellPixels;
  } else if (round == Round::Second) {
    if (registers_owed()) out += kReadColourRegisters;
    if (true_colour_owed()) out += true_colour_test();
  } else if (round == Round::SetRegisters) {
    out += kAskFor256ColourRegisters;
  }
  return out;
}

std::optional<std::string> PixelProbe::next_round() {
  const Round next = round_after();
  // round_ keeps the last round sent, so sets_registers() still holds after the probe has ended.
  if (next == Round::Over) return std::nullopt;
  std::string queries = queries_of(next);
  kitty_asked_ = kitty_asked_ || queries.starts_with(kKittyGraphicsStart);
  round_ = next;
  // Only the state of the round is reset; replies_ carries over, since later rounds are chosen
  // from it.
  answered_ = registers_answered_ = false;
  pending_.clear();
  return queries;
}

void PixelProbe::feed(std::string_view bytes) {
  if (answered_ || round_ == Round::None) return;
  pending_ += bytes;
  std::size_t at = 0;
  while (!answered_ && (at = pending_.find(kEsc, at)) != std::string::npos) {
    const std::size_t length = sequence_length(std::string_view(pending_).substr(at));
    if (length == 0) {
      // An unfinished sequence waits for the next feed() as long as it could still be a reply.
      if (pending_.size() - at <= kLongestReply) break;
      ++at;  // no reply is that long: skip its introducer
      continue;
    }
    // The view points into pending_, so on_sequence() must copy what it keeps and leave the buffer
    // alone.
    on_sequence(std::string_view(pending_).substr(at, length));
    at += length;
  }
  // Keeps only an unfinished sequence, from its ESC on: after "ab" ESC "[6;1" the last five bytes
  // stay. Once the round is answered, or no ESC is left, everything goes.
  pending_.erase(0, answered_ || at == std::string::npos ? pending_.size() : at);
}

void PixelProbe::on_sequence(std::string_view sequence) {
  if (const auto attributes = parse_device_attributes(sequence)) {
    // Later rounds use DA1 only as their end mark; what the terminal can do is read from the
    // first.
    if (round_ == Round::Start) {
      replies_.attributes_reply = sequence;
      replies_.sixel =
          std::find(attributes->begin(), attributes->end(), kSixelAttribute) != attributes->end();
    }
    // Too few registers, and no word that the request made more.
    if (round_ == Round::SetRegisters && !registers_answered_) replies_.sixel_refused = true;
    answered_ = true;
  } else if (sequence.starts_with(kSettingReplyStart)) {
    if (round_ == Round::Second && true_colour_owed()) {
      replies_.setting_reply = sequence;
      replies_.true_colour = setting_carries_colour(sequence, kTrueColourTest);
    }
  } else if (const auto kitty = parse_kitty_reply(sequence)) {
    // Replies about other images are ignored.
    if (kitty->id == kKittyQueryId && kitty_asked_) {
      replies_.kitty = kitty->ok;
      replies_.kitty_reply = kitty->message;
    }
  } else if (const auto report = parse_window_report(sequence)) {
    if (!positive(report->width) || !positive(report->height)) return;
    if (report->kind == kTextAreaPixels) replies_.text_area = {report->width, report->height};
    if (report->kind == kCellPixels) replies_.cell = CellSize{report->width, report->height};
  } else if (const auto graphics = parse_graphics_attributes(sequence)) {
    // A report that comes in a round that asked for none is ignored.
    const bool asked = round_ == Round::Second || round_ == Round::SetRegisters;
    if (asked && graphics->item == kGraphicsColourRegisters) {
      replies_.registers_reply = sequence;
      on_registers(graphics->status,
                   graphics->values.empty() ? std::nullopt : std::optional(graphics->values[0]));
    }
  }
}

void PixelProbe::on_registers(int status, std::optional<int> count) {
  if (status != 0) {
    replies_.sixel_refused = true;
    return;
  }
  // Success without a number is no answer: registers_answered_ stays false, and in the
  // SetRegisters round the DA1 reply then counts as a refusal.
  if (!count) return;
  registers_answered_ = true;
  replies_.colour_registers = count;
  // A low count in the second round is no refusal yet, as it leads to the request; after the
  // request it is final.
  if (round_ == Round::SetRegisters) {
    replies_.sixel_refused = *count < kSixelRegistersNeeded;
  }
}

std::optional<CellSize> cell_size(const PixelReplies& replies, const WindowSize& window) {
  if (replies.cell) return replies.cell;
  if (window.cols <= 0 || window.rows <= 0) return std::nullopt;
  const PixelSize area = replies.text_area.value_or(PixelSize{window.xpixel, window.ypixel});
  // Whole pixels, the remainder dropped: 805x600 over 80x25 cells gives 10x24. Missing pixel
  // fields give 0 and so no size.
  const CellSize cell{area.width / window.cols, area.height / window.rows};
  if (!positive(cell.width) || !positive(cell.height)) return std::nullopt;
  return cell;
}

std::optional<CellSize> cell_after_resize(const std::optional<CellSize>& start,
                                          const WindowSize& at_start, const WindowSize& now) {
  const PixelReplies none;
  // With no replies passed in, cell_size() uses the pixel fields alone. If 800x480 over 80x24
  // matched a starting cell of 10x20, then 1200x720 over 100x30 is taken as 12x24; without a match
  // the fields are not used.
  if (!start || cell_size(none, at_start) != start) return start;
  return cell_size(none, now).value_or(*start);
}

PixelProtocol choose_pixel_protocol(std::string_view setting, const PixelReplies& replies) {
  // A forced protocol is returned whatever the replies say, even after a refusal.
  if (setting == "kitty") return PixelProtocol::Kitty;
  if (setting == "sixel") return PixelProtocol::Sixel;
  if (setting != "auto") return PixelProtocol::None;
  if (replies.kitty) return PixelProtocol::Kitty;
  return replies.sixel && !replies.sixel_refused ? PixelProtocol::Sixel : PixelProtocol::None;
}

}  // namespace terminal

#include "platform/terminal/terminal_input_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/escape_codes.h"

namespace terminal {
namespace {

constexpr std::uint8_t kDel = 0x7F;
constexpr std::uint8_t kCtrlBackslash = 0x1C;

constexpr std::uint8_t kScanCtrlAt = 0x03;  // Ctrl-2 gives NUL with this scan code
constexpr std::uint8_t kScanAlt1 = 0x78;    // Alt-1 .. Alt-9
constexpr std::uint8_t kScanAlt0 = 0x81;

constexpr int kEscapeWaitMs = 25;           // a lone Esc is the Esc key after this, at the least
constexpr int kRepliesDueWaitMs = 300;      // and at the most, as while a reply is due
constexpr int kSequenceWaitMs = 100;        // the rest of a started sequence
constexpr int kStringWaitMs = 1000;         // the rest of a string: dropped after this silence
constexpr std::size_t kLongestReply = 256;  // a colour reply is far shorter: longer is none
constexpr std::size_t kMaxParams = 32;
constexpr unsigned kColourEntries = 256;

// The named keys and the BIOS codes they give plain and with Shift, Ctrl or Alt
// (0: the BIOS has no code of its own for that combination, so the plain one stands).
enum Named { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDelete, kF1 };
struct BiosCodes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::size_t kNamedCount = kF1 + 12;

constexpr std::array<BiosCodes, kNamedCount> kBiosCodes = [] {
  std::array<BiosCodes, kNamedCount> t{{
      {bios_scan::kUp, 0, 0, 0},
      {bios_scan::kDown, 0, 0, 0},
      {bios_scan::kLeft, 0, 0x73, 0},
      {bios_scan::kRight, 0, 0x74, 0},
      {bios_scan::kHome, 0, 0x77, 0},
      {bios_scan::kEnd, 0, 0x75, 0},
      {bios_scan::kPgUp, 0, 0x84, 0},
      {bios_scan::kPgDn, 0, 0x76, 0},
      {bios_scan::kIns, 0, 0, 0},
      {bios_scan::kDel, 0, 0, 0},
  }};
  for (int i = 0; i < 10; ++i) {
    t[kF1 + i] = {static_cast<std::uint8_t>(bios_scan::kF1 + i),
                  static_cast<std::uint8_t>(0x54 + i), static_cast<std::uint8_t>(0x5E + i),
                  static_cast<std::uint8_t>(0x68 + i)};
  }
  t[kF1 + 10] = {bios_scan::kF11, 0x87, 0x89, 0x8B};
  t[kF1 + 11] = {bios_scan::kF12, 0x88, 0x8A, 0x8C};
  return t;
}();

template <std::size_t N>
std::optional<int> look_up(const std::array<std::pair<int, int>, N>& table, int key) {
  for (const auto& [from, named] : table) {
    if (from == key) return named;
  }
  return std::nullopt;
}

// Final letters of CSI and SS3 key sequences (xterm, VT100).
constexpr std::array<std::pair<int, int>, 10> kLetterKeys = {{
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'H', kHome},
    {'F', kEnd},
    {'P', kF1},
    {'Q', kF1 + 1},
    {'R', kF1 + 2},
    {'S', kF1 + 3},
}};

// The numbers of CSI n ~ (VT220, xterm, rxvt, the Linux console).
constexpr std::array<std::pair<int, int>, 20> kTildeKeys = {{
    {1, kHome},    {2, kIns},     {3, kDelete},  {4, kEnd},      {5, kPgUp},
    {6, kPgDn},    {7, kHome},    {8, kEnd},     {11, kF1},      {12, kF1 + 1},
    {13, kF1 + 2}, {14, kF1 + 3}, {15, kF1 + 4}, {17, kF1 + 5},  {18, kF1 + 6},
    {19, kF1 + 7}, {20, kF1 + 8}, {21, kF1 + 9}, {23, kF1 + 10}, {24, kF1 + 11},
}};

std::optional<int> named_of_letter(std::uint8_t final_byte) {
  return look_up(kLetterKeys, final_byte);
}
std::optional<int> named_of_tilde(int n) {
  return look_up(kTildeKeys, n);
}

enum class Modifier { None, Shift, Ctrl, Alt };

// xterm's modifier parameter is 1 plus a mask: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta. The BIOS
// looks at Alt first, then Ctrl, then Shift.
Modifier modifier_of_param(int param) {
  const int mask = param > 1 ? param - 1 : 0;
  if (mask & (2 | 8)) return Modifier::Alt;
  if (mask & 4) return Modifier::Ctrl;
  if (mask & 1) return Modifier::Shift;
  return Modifier::None;
}

Key named_key(int named, Modifier modifier) {
  const BiosCodes& c = kBiosCodes[static_cast<std::size_t>(named)];
  const std::uint8_t code = modifier == Modifier::Shift  ? c.shift
                            : modifier == Modifier::Ctrl ? c.ctrl
                            : modifier == Modifier::Alt  ? c.alt
                                                         : 0;
  return Key::extended(code != 0 ? code : c.plain);
}

// "a;b;c" as numbers, empty fields as 0; nullopt for private or intermediate bytes.
std::optional<std::vector<int>> parse_params(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  return numbers;
}

int param_or(const std::vector<int>& p, std::size_t i, int fallback) {
  return i < p.size() && p[i] != 0 ? p[i] : fallback;
}

// One number alone, as in rxvt's key sequences.
bool is_key_number(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// OSC, DCS, APC, PM, SOS.
bool is_string_introducer(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

enum class Form { Invalid, Partial, Complete };

// `text` against "rgb:h/h/h", one to four hex digits each.
Form colour_form(std::string_view text) {
  constexpr std::string_view kRgb = "rgb:";
  if (text.size() < kRgb.size()) return kRgb.starts_with(text) ? Form::Partial : Form::Invalid;
  if (!text.starts_with(kRgb)) return Form::Invalid;
  text.remove_prefix(kRgb.size());
  int slashes = 0, hex = 0;
  for (char c : text) {
    if (c == '/' && hex > 0 && slashes < 2) {
      ++slashes;
      hex = 0;
    } else if (is_hex(c) && hex < 4) {
      ++hex;
    } else {
      return Form::Invalid;
    }
  }
  return slashes == 2 && hex > 0 ? Form::Complete : Form::Partial;
}

// `text` against "[index;]rgb:h/h/h": a colour-table entry's, whose index tmux leaves out.
Form indexed_colour_form(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return colour_form(text);
  if (digits > 3) return Form::Invalid;
  if (digits == text.size()) return Form::Partial;
  if (text[digits] != ';') return Form::Invalid;
  return colour_form(text.substr(digits + 1));
}

// The replies to our colour queries after "Esc ]": a colour-table entry's, or the default
// foreground's or background's (which never carry an index).
struct ReplyShape {
  std::string_view head;
  std::optional<unsigned> entry;  // none: the entry is in the body (or tmux leaves it out)
  Form (*body)(std::string_view);
};
constexpr std::array<ReplyShape, 3> kColourReplies = {{
    {"4;", std::nullopt, indexed_colour_form},
    {"10;", kDefaultForegroundEntry, colour_form},
    {"11;", kDefaultBackgroundEntry, colour_form},
}};

const ReplyShape* shape_of(std::string_view text) {
  for (const ReplyShape& shape : kColourReplies) {
    if (text.starts_with(shape.head)) return &shape;
  }
  return nullptr;
}

// A string's body so far against every colour reply's shape.
Form reply_form(std::string_view text) {
  if (const ReplyShape* shape = shape_of(text)) {
    return shape->body(text.substr(shape->head.size()));
  }
  const bool head_so_far =
      std::any_of(kColourReplies.begin(), kColourReplies.end(),
                  [text](const ReplyShape& s) { return s.head.starts_with(text); });
  return head_so_far ? Form::Partial : Form::Invalid;
}

}  // namespace

void TerminalInputParser::expect_replies(unsigned colour_queries) {
  colour_queries_ += colour_queries;
  ++attributes_queries_;
  asked_colours_ = asked_colours_ || colour_queries > 0;
}

void TerminalInputParser::reply_gap(int ms) {
  longest_reply_gap_ms_ = std::max(longest_reply_gap_ms_, ms);
}

int TerminalInputParser::lone_escape_ms() const {
  if (replies_outstanding()) return kRepliesDueWaitMs;
  return std::clamp(2 * longest_reply_gap_ms_, kEscapeWaitMs, kRepliesDueWaitMs);
}

int TerminalInputParser::timeout_ms() const {
  switch (state_) {
    case State::Escape:
    case State::StringStart:
      return lone_escape_ms();
    case State::StringEscape:  // rxvt-unicode ends a reply with a lone Esc
      return reply_complete() ? kEscapeWaitMs : kStringWaitMs;
    case State::String:
      return kStringWaitMs;
    default:
      return kSequenceWaitMs;
  }
}

void TerminalInputParser::feed(std::uint8_t byte) {
  const bool in_sequence = state_ == State::Csi || state_ == State::Ss3 ||
                           state_ == State::LinuxFunction || state_ == State::Utf8;
  if (byte == kEsc && in_sequence) {
    begin_escape(false);  // a cut sequence: drop it, the Esc starts the next one
    return;
  }
  switch (state_) {
    case State::Ground:
      ground(byte);
      break;
    case State::Escape:
      escape(byte);
      break;
    case State::Csi:
      csi(byte);
      break;
    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') key(named_key(kF1 + (byte - 'A'), Modifier::None));
      break;
    case State::Ss3:
      ss3(byte);
      break;
    case State::StringStart:
      start_string(byte);
      break;
    case State::String:
    case State::StringEscape:
      string(byte);
      break;
    case State::Utf8:
      utf8(byte);
      break;
  }
}

void TerminalInputParser::timeout() {
  const State was = state_;
  state_ = State::Ground;
  const bool introducer_alone = was == State::StringStart || (was == State::Csi && params_.empty());
  if (was == State::Escape) {
    key(kKeyEsc);
  } else if (introducer_alone && after_reply_end_) {
    ground(introducer_);  // the Esc ended a reply: the byte after it was typed by itself
  } else if (was == State::StringStart) {
    alt_introducer();
  } else if (was == State::Ss3 && params_.empty()) {
    // Alt-Shift-O looks like the start of a sequence until nothing follows.
    key(Key::extended(us_scan_code(introducer_)));
  } else if (was == State::StringEscape) {
    finish_string();
  }
  text_.clear();  // a reply that never ended is dropped
}

void TerminalInputParser::begin_escape(bool after_reply_end) {
  state_ = State::Escape;
  after_reply_end_ = after_reply_end;
}

void TerminalInputParser::ground(std::uint8_t byte) {
  if (byte == kEsc) {
    begin_escape(false);
  } else if (byte >= 0x80 && !charset_->is_utf8()) {
    narrow_character(byte);
  } else if (byte >= 0x80) {
    start_utf8(byte, false);
  } else if (byte == '\r') {
    key(kKeyEnter);
  } else if (byte == kDel || byte == '\b') {
    key(kKeyBackspace);
  } else if (byte == '\t') {
    key(kKeyTab);
  } else if (byte == kCtrlBackslash) {
    key(Key::brk());  // the terminal has no Ctrl-Break key
  } else if (byte == 0) {
    key(Key::extended(kScanCtrlAt));
  } else if (byte < 0x20) {
    // Ctrl plus a key of the main block: the character and that key's scan code.
    key(Key::character(byte, us_scan_code(static_cast<std::uint8_t>(byte + 0x60))));
  } else {
    key(Key::character(byte, us_scan_code(byte)));
  }
}

void TerminalInputParser::escape(std::uint8_t byte) {
  introducer_ = byte;
  params_.clear();
  text_.clear();
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (is_string_introducer(byte)) {
    state_ = State::StringStart;  // a string, if more follows at once
  } else if (byte == kEsc) {
    key(kKeyEsc);  // the first of two Esc presses
  } else if (byte >= 0x80 && !charset_->is_utf8()) {
    state_ = State::Ground;  // Alt plus a character of the narrow set: no BIOS key
  } else if (byte >= 0x80) {
    start_utf8(byte, true);
  } else {
    state_ = State::Ground;
    if (byte >= '1' && byte <= '9') {
      key(Key::extended(static_cast<std::uint8_t>(kScanAlt1 + (byte - '1'))));
    } else if (byte == '0') {
      key(Key::extended(kScanAlt0));
    } else if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
      key(Key::extended(us_scan_code(byte)));
    }
  }
}

void TerminalInputParser::csi(std::uint8_t byte) {
  // rxvt ends its Shift keys with '$', which is else no final byte.
  const bool final_byte = (byte >= 0x40 && byte <= 0x7E) || (byte == '$' && is_key_number(params_));
  if (byte == '[' && params_.empty()) {
    state_ = State::LinuxFunction;
  } else if (final_byte) {
    state_ = State::Ground;
    finish_csi(byte);
  } else if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(byte));
  } else if (byte < 0x20) {
    // A control inside a sequence (a CR in a reply's body): not typed, the sequence goes on.
  } else {
    state_ = State::Ground;  // not a sequence after all: drop what came
  }
}

void TerminalInputParser::finish_csi(std::uint8_t final_byte) {
  if (final_byte == 'c' && !params_.empty() && params_.front() == '?') {
    // Private: never a key, and its exact form. Our colour-table updates ask for DA1 too.
    if (attributes_queries_ > 0) --attributes_queries_;
    colour_queries_ = 0;
    sink_({TerminalInput::Kind::DeviceAttributes, Key{}, {}, {}});
    return;
  }
  const auto params = parse_params(params_);
  if (!params) return;
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    const auto named = named_of_tilde((*params)[0]);
    if (!named) return;
    // rxvt marks Shift and Ctrl by the final byte instead of a parameter.
    const Modifier m = final_byte == '$'   ? Modifier::Shift
                       : final_byte == '~' ? modifier_of_param(param_or(*params, 1, 1))
                                           : Modifier::Ctrl;
    key(named_key(*named, m));
  } else if (final_byte >= 'a' && final_byte <= 'd') {
    key(named_key(*named_of_letter(static_cast<std::uint8_t>(final_byte - 0x20)), Modifier::Shift));
  } else if (const auto named = named_of_letter(final_byte)) {
    key(named_key(*named, modifier_of_param(param_or(*params, 1, 1))));
  }
}

void TerminalInputParser::ss3(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(byte));
    return;
  }
  state_ = State::Ground;
  const auto params = parse_params(params_);
  const int modifier = params ? param_or(*params, 0, 1) : 1;
  if (byte == 'M') {
    key(kKeyEnter);  // keypad Enter in application mode
  } else if (byte >= 'a' && byte <= 'd') {
    key(named_key(*named_of_letter(static_cast<std::uint8_t>(byte - 0x20)), Modifier::Ctrl));
  } else if (const auto named = named_of_letter(byte)) {
    key(named_key(*named, modifier_of_param(modifier)));
  }
}

void TerminalInputParser::alt_introducer() {
  // A string's introducer alone was typed with Alt; of them only the letters have BIOS keys.
  if (introducer_ == 'P' || introducer_ == 'X') key(Key::extended(us_scan_code(introducer_)));
}

void TerminalInputParser::start_string(std::uint8_t byte) {
  state_ = State::String;
  text_.clear();
  // Replies come only to what this run asked: colours, in an OSC.
  reply_ = introducer_ == ']' && asked_colours_;
  string(byte);
}

void TerminalInputParser::string(std::uint8_t byte) {
  if (state_ == State::StringEscape) {
    string_escape(byte);
  } else if (byte == kBel && introducer_ == ']') {
    finish_string();  // an OSC may end with BEL
  } else if (byte == kEsc) {
    state_ = State::StringEscape;
  } else if (reply_) {
    reply_byte(byte);
  }
}

void TerminalInputParser::string_escape(std::uint8_t byte) {
  const bool complete = reply_complete();
  if (byte == '\\') {
    finish_string();  // ST
  } else if (byte == '[' || is_string_introducer(byte)) {
    finish_string();  // the next sequence begins at this Esc
    begin_escape(complete);
    escape(byte);
  } else if (complete) {
    finish_string();  // rxvt-unicode ends a reply with the Esc alone: this byte is new
    feed(byte);
  } else if (byte != kEsc) {
    // No reply holds an Esc: from here the string is none, and the pair is dropped.
    state_ = State::String;
    drop_reply();
  }  // Esc Esc: the later one may begin the next sequence
}

void TerminalInputParser::reply_byte(std::uint8_t byte) {
  text_.push_back(static_cast<char>(byte));
  if (text_.size() > kLongestReply || reply_form(text_) == Form::Invalid) drop_reply();
}

void TerminalInputParser::drop_reply() {
  reply_ = false;
  text_.clear();
}

bool TerminalInputParser::reply_complete() const {
  return reply_ && reply_form(text_) == Form::Complete;
}

void TerminalInputParser::finish_string() {
  state_ = State::Ground;
  const std::string text = std::exchange(text_, {});
  // A reply after DA1 has ended its queries is late, one cut short is broken: both dropped.
  if (!reply_ || colour_queries_ == 0 || reply_form(text) != Form::Complete) return;
  const ReplyShape& shape = *shape_of(text);
  const std::string_view body = std::string_view(text).substr(shape.head.size());
  TerminalInput reply{TerminalInput::Kind::PaletteReply, Key{}, shape.entry, {}};
  const std::size_t colour = body.find("rgb:");
  if (colour > 0) {
    unsigned index = 0;
    for (char c : body.substr(0, colour - 1)) index = index * 10 + static_cast<unsigned>(c - '0');
    if (index >= kColourEntries) return;
    reply.index = index;
  }
  reply.colour = body.substr(colour);
  --colour_queries_;
  sink_(reply);
}

void TerminalInputParser::narrow_character(std::uint8_t byte) {
  const std::optional<char32_t> c = charset_->decode(byte);
  const int cp437 = c ? unicode_to_cp437(*c) : -1;
  if (cp437 >= 0) key(Key::character(static_cast<std::uint8_t>(cp437)));
}

void TerminalInputParser::start_utf8(std::uint8_t byte, bool drop) {
  if ((byte & 0xE0) == 0xC0) {
    utf8_length_ = 2;
    code_point_ = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_length_ = 3;
    code_point_ = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_length_ = 4;
    code_point_ = byte & 0x07;
  } else {
    state_ = State::Ground;  // a stray continuation or invalid byte
    return;
  }
  utf8_left_ = utf8_length_ - 1;
  utf8_drop_ = drop;
  state_ = State::Utf8;
}

void TerminalInputParser::utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::Ground;  // cut short: drop it and read this byte afresh
    feed(byte);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  state_ = State::Ground;
  static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (utf8_drop_ || code_point_ < kSmallest[static_cast<std::size_t>(utf8_length_)]) return;
  const int cp437 = unicode_to_cp437(code_point_);
  if (cp437 >= 0) key(Key::character(static_cast<std::uint8_t>(cp437)));
}

}  // namespace terminal

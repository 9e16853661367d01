// The terminal's input parser on what a terminal sends: typed keys, strings of any
// introducer, length and bytes, colour replies and DA1 answers, whole or cut short, and
// gaps of silence, joined only where one ends and the next begins. The keys it hands out
// are exactly the keys typed, each as it reads alone, in order: no byte of a string or
// reply is ever a key, and none of them swallows a key. That holds where a string that was
// not ended is followed by a second of silence before the next key (a string reads on to
// its end, however long it is), where a reply ended by a lone Esc is followed by more
// than the lone-Esc wait, and where a key that is an Esc, or an Esc and a byte that may
// begin a sequence, is followed by that wait (else it is the start of what comes next).
//
// Input: elements, each a control byte and what it takes. Control bits 0-2 say what comes:
// 0-2 a key (the next byte picks it), 3 a gap (the next byte, in 8 ms), 4 a string (bit 3:
// its body 256 bytes longer; bits 4-5: BEL or ST, ST, cut short, cut short after an Esc;
// then its introducer and length bytes and its body), 5 a colour reply (bits 3-4 its
// head; bits 5-6: BEL, ST, a lone Esc, cut short; then its entry, its colour's digit
// counts and where it is cut), 6 a DA1 answer, 7 colour queries sent (the next byte, 0-7).

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/control_sequences.h"
#include "platform/terminal/terminal_input_parser.h"

namespace {

using terminal::kBel;
using terminal::kEsc;
using terminal::kStringTerminator;
using terminal::TerminalInput;
using terminal::TerminalInputParser;

constexpr int kGapUnitMs = 8;
constexpr int kSilenceMs = 1000;     // after which a string that did not end is over
constexpr int kLoneEscWaitMs = 300;  // the longest an Esc waits for more
constexpr std::size_t kLongBody = 256;

constexpr std::string_view kIntroducers = "]P_^X";  // OSC DCS APC PM SOS
// What, after an Esc inside a string, ends it: ST's end, the start of another sequence.
constexpr std::string_view kEndsAString = "\\[]P_^X\x1b";

// Keys as terminals send them, beyond single bytes (Esc written \033 here, so no digit
// after it is read as hex); `needs_pause`: the key reads as itself only when a pause
// follows (an Esc, or an Esc and a byte that may begin a sequence).
struct TypedKey {
  std::string_view bytes;
  bool needs_pause = false;
};
constexpr std::array<TypedKey, 33> kSequenceKeys = {{
    {"\033", true},    {"\033P", true},  {"\033X", true},
    {"\033]", true},   {"\033_", true},  {"\033O", true},
    {"\033[", true},   {"\033a"},        {"\0331"},
    {"\033."},         {"\033x"},        {"\033Z"},
    {"\033\xc3\xa9"},  {"\033[A"},       {"\033[B"},
    {"\033[1;5D"},     {"\033[H"},       {"\033[4~"},
    {"\033[5^"},       {"\033[2$"},      {"\033[15;7~"},
    {"\033[24;3~"},    {"\033[[A"},      {"\033[1;2P"},
    {"\033[<0;10;5M"}, {"\033[99~"},     {"\033OP"},
    {"\033OM"},        {"\033Oa"},       {"\xc3\xa9"},
    {"\xe2\x96\x91"},  {"\xe2\x82\xac"}, {"\xf0\x9f\x98\x80"},
}};

// Single bytes typed: every one but Esc and those that begin UTF-8.
std::string single_byte_key(std::uint8_t pick) {
  const auto byte = static_cast<char>(pick % 0x80);
  return std::string(1, byte == kEsc ? 'e' : byte);
}

// The line between the terminal and the parser: bytes, and silences as the tty loop sees
// them, which calls timeout() once the line has been quiet for timeout_ms().
class Line {
 public:
  explicit Line(TerminalInputParser& parser) : parser_(parser) {}
  TerminalInputParser& parser() { return parser_; }

  void send(std::string_view bytes) {
    if (bytes.empty()) return;
    if (silence_ms_ > 0 && parser_.in_string()) parser_.reply_gap(silence_ms_);
    silence_ms_ = 0;
    for (char c : bytes) parser_.feed(static_cast<std::uint8_t>(c));
  }
  void pause(int ms) {
    silence_ms_ += ms;
    if (parser_.pending() && silence_ms_ >= parser_.timeout_ms()) {
      parser_.timeout();
      fuzz_expect(!parser_.pending(), "a sequence outlived its timeout");
    }
  }
  // At least `ms` of silence since the last byte.
  void quiet_for(int ms) { pause(std::max(0, ms - silence_ms_)); }

 private:
  TerminalInputParser& parser_;
  int silence_ms_ = 0;
};

std::vector<Key> keys_of(const std::vector<TerminalInput>& inputs) {
  std::vector<Key> keys;
  for (const TerminalInput& in : inputs) {
    if (in.kind == TerminalInput::Kind::Key) keys.push_back(in.key);
  }
  return keys;
}

// The keys `bytes` give when typed by themselves.
std::vector<Key> keys_alone(std::string_view bytes) {
  std::vector<TerminalInput> out;
  TerminalInputParser parser([&out](const TerminalInput& in) { out.push_back(in); });
  for (char c : bytes) parser.feed(static_cast<std::uint8_t>(c));
  if (parser.pending()) parser.timeout();
  return keys_of(out);
}

// A string's body as a terminal holds it: an OSC's BEL is its end; an Esc inside is
// followed by a byte that neither ends the string nor starts a sequence. A body that may
// read as a whole colour reply before an Esc is a reply that Esc ends (rxvt-unicode's
// form), so only an OSC that begins as no reply holds one.
std::string string_body(char introducer, std::span<const std::uint8_t> bytes, bool long_body) {
  std::string body(long_body ? kLongBody : 0, 'x');
  body.append(as_text(bytes));
  const bool osc = introducer == ']';
  const bool may_hold_esc = !osc || (!body.empty() && body[0] != '1' && body[0] != '4');
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (osc && body[i] == kBel) body[i] = 'b';
    if (body[i] != kEsc) continue;
    if (!may_hold_esc || i + 1 == body.size()) {
      body[i] = 'e';
    } else if (kEndsAString.find(body[i + 1]) != std::string_view::npos ||
               (osc && body[i + 1] == kBel)) {
      body[i + 1] = 'y';
    }
  }
  return body;
}

std::string hex_digits(std::uint8_t seed, int count) {
  static constexpr std::string_view kHex = "0123456789abcdefABCDEF";
  std::string out;
  for (int i = 0; i < count; ++i) out += kHex[(seed + 7 * i) % kHex.size()];
  return out;
}

// How the last string or reply left the line: what the next key must wait for.
enum class Ended { Closed, LoneEsc, Open };

class Terminal {
 public:
  explicit Terminal(Line& line) : line_(line) {}

  void key(std::uint8_t pick) {
    const bool single = pick < 0x80;
    const TypedKey typed = single ? TypedKey{} : kSequenceKeys[pick % kSequenceKeys.size()];
    const std::string bytes = single ? single_byte_key(pick) : std::string(typed.bytes);
    line_.quiet_for(ended_ == Ended::Open      ? kSilenceMs
                    : ended_ == Ended::LoneEsc ? kLoneEscWaitMs + 1
                                               : 0);
    ended_ = Ended::Closed;
    line_.send(bytes);
    if (typed.needs_pause) line_.pause(kLoneEscWaitMs + 1);
    const std::vector<Key> keys = keys_alone(bytes);
    typed_.insert(typed_.end(), keys.begin(), keys.end());
  }

  void string(std::uint8_t control, FuzzInput& in) {
    const char introducer = kIntroducers[in.byte() % kIntroducers.size()];
    const std::size_t length = in.byte();
    std::string body = string_body(introducer, in.take(length), (control & 0x08) != 0);
    std::string bytes = std::string(1, kEsc) + introducer + body;
    switch ((control >> 4) & 3) {
      case 0:
        bytes += introducer == ']' ? std::string(1, kBel) : std::string(kStringTerminator);
        ended_ = Ended::Closed;
        break;
      case 1:
        bytes += kStringTerminator;
        ended_ = Ended::Closed;
        break;
      case 2:
        if (body.empty()) bytes += 'x';  // Esc and the introducer alone are the Alt key
        ended_ = Ended::Open;
        break;
      default:
        bytes += kEsc;
        ended_ = Ended::Open;
        break;
    }
    line_.send(bytes);
  }

  void colour_reply(std::uint8_t control, FuzzInput& in) {
    static constexpr std::array<std::string_view, 4> kHeads = {"4;", "4;", "10;", "11;"};
    const std::size_t head = (control >> 3) & 3;
    const std::uint8_t entry = in.byte(), digits = in.byte(), cut = in.byte();
    std::string bytes = std::string(1, kEsc) + "]" + std::string(kHeads[head]);
    if (head == 0) bytes += std::to_string(entry) + ";";
    bytes += "rgb:" + hex_digits(entry, 1 + digits % 4) + "/" +
             hex_digits(digits, 1 + (digits >> 2) % 4) + "/" +
             hex_digits(cut, 1 + (digits >> 4) % 4);
    switch ((control >> 5) & 3) {
      case 0:
        bytes += kBel;
        ended_ = Ended::Closed;
        break;
      case 1:
        bytes += kStringTerminator;
        ended_ = Ended::Closed;
        break;
      case 2:
        bytes += kEsc;  // ends a reply only where colours were asked: else it is no reply
        ended_ = asked_colours_ ? Ended::LoneEsc : Ended::Open;
        break;
      default:
        bytes.resize(3 + cut % (bytes.size() - 2));  // at least one byte after Esc ]
        ended_ = Ended::Open;
        break;
    }
    line_.send(bytes);
  }

  void device_attributes() {
    line_.send("\x1b[?62;22c");
    ended_ = Ended::Closed;
  }

  void colours_asked(unsigned queries) {
    line_.parser().expect_replies(queries);
    asked_colours_ = asked_colours_ || queries > 0;
  }

  const std::vector<Key>& typed() const { return typed_; }

 private:
  Line& line_;
  Ended ended_ = Ended::Closed;
  bool asked_colours_ = false;
  std::vector<Key> typed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<TerminalInput> out;
  TerminalInputParser parser([&out](const TerminalInput& in) { out.push_back(in); });
  Line line(parser);
  Terminal terminal(line);
  FuzzInput in(data, size);
  while (!in.empty()) {
    const std::uint8_t control = in.byte();
    switch (control & 7) {
      case 3:
        line.pause(in.byte() * kGapUnitMs);
        break;
      case 4:
        terminal.string(control, in);
        break;
      case 5:
        terminal.colour_reply(control, in);
        break;
      case 6:
        terminal.device_attributes();
        break;
      case 7:
        terminal.colours_asked(in.byte() % 8);
        break;
      default:
        terminal.key(in.byte());
        break;
    }
  }
  line.quiet_for(kSilenceMs);
  fuzz_expect(!parser.pending(), "input still pending after a second of silence");
  fuzz_expect(keys_of(out) == terminal.typed(), "the keys given are not the keys typed");
  return 0;
}

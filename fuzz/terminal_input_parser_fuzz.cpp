// The terminal's key parser on any byte stream with timeouts between any two bytes and
// colour-table queries outstanding at any point: it hands out only keys the BIOS could
// deliver, ends every pending sequence at a timeout, and outside escape sequences and
// UTF-8 gives one key per byte, printable ASCII as itself. Complete colour replies put
// between the bytes (ended by BEL, ST or a lone Esc, as terminals send them) are replies
// and never keys: around them plain bytes still give exactly their keys.
//
// Input: pairs of a control byte and a byte. Control bit 0: a timeout before the byte,
// bit 1: one after it, bit 2: queries outstanding (the high nibble of them) before it,
// bit 3: instead of the byte, a reply for colour entry `byte` (bits 4-5: how it ends,
// bit 6: without an index, as from tmux).

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/terminal_input_parser.h"
#include "tests/support/keys.h"

namespace {

using terminal::TerminalInput;
using terminal::TerminalInputParser;

constexpr std::uint8_t kControlQueries = 0x04;
constexpr std::uint8_t kControlReply = 0x08;
constexpr std::uint8_t kControlNoIndex = 0x40;
constexpr std::uint8_t kLastMainBlockScan = 0x39;  // the space bar

// The scan codes the BIOS gives with character 0: Ctrl-@, the Alt letters, the function,
// cursor and editing keys plain and with Shift, Ctrl or Alt, and the Alt digits.
constexpr std::array<std::uint8_t, 2> kExtendedRanges[] = {
    {0x03, 0x03}, {0x10, 0x19}, {0x1E, 0x26}, {0x2C, 0x32}, {0x3B, 0x44}, {0x47, 0x49},
    {0x4B, 0x4B}, {0x4D, 0x4D}, {0x4F, 0x53}, {0x54, 0x71}, {0x73, 0x8C},
};

bool is_extended_scan(std::uint8_t scan) {
  return std::any_of(std::begin(kExtendedRanges), std::end(kExtendedRanges),
                     [scan](const auto& r) { return scan >= r[0] && scan <= r[1]; });
}

void expect_well_formed(const TerminalInput& in) {
  if (in.kind != TerminalInput::Kind::Key) {
    fuzz_expect(in.key == Key{}, "a reply carries a key");
    return;
  }
  const Key& k = in.key;
  if (k.ctrl_break) {
    fuzz_expect(k.ch == 0 && k.scan == 0, "Ctrl-Break with a character");
  } else if (k.ch == 0) {
    fuzz_expect(is_extended_scan(k.scan), "a key without a character has no BIOS scan code");
  } else {
    fuzz_expect(k.scan <= kLastMainBlockScan, "a character with a scan code off the main block");
  }
}

// Bytes that, after an Esc, end a string and say what follows: ST's end, or the start of
// a key sequence or another string.
bool continues_escape(std::uint8_t byte) {
  return std::string_view("\\[]P_^X").find(static_cast<char>(byte)) != std::string_view::npos;
}

// A colour reply for `index` in one of the forms terminals send. A lone Esc ends it only
// where the next byte fed cannot be read with that Esc.
std::string colour_reply(std::uint8_t control, std::uint8_t index, bool escape_next) {
  std::string r = "\x1b]4;";
  if (!(control & kControlNoIndex)) r += std::to_string(index) + ";";
  r += "rgb:" + std::string(1 + index % 4, 'a') + "/0/" + std::string(1 + index / 64, 'F');
  switch ((control >> 4) & 3) {
    case 0:
      return r += '\a';
    case 1:
      return r += "\x1b\\";
    default:
      return r += escape_next ? "\a" : "\x1b";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<TerminalInput> out;
  TerminalInputParser parser([&out](const TerminalInput& in) {
    expect_well_formed(in);
    out.push_back(in);
  });
  std::vector<std::uint8_t> fed;  // the bytes that are not replies
  std::size_t replies = 0;
  const auto timeout = [&parser] {
    parser.timeout();
    fuzz_expect(!parser.pending(), "a sequence outlived its timeout");
  };
  const auto feed = [&parser](std::uint8_t b) {
    parser.feed(b);
    fuzz_expect(parser.timeout_ms() > 0, "a wait of no time");
  };
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t control = data[i], byte = data[i + 1];
    if (control & 1) timeout();
    if (control & kControlQueries) parser.expect_replies(control >> 4);
    if (control & kControlReply) {
      parser.expect_replies(1);
      const bool escape_next = i + 3 < size && !(data[i + 2] & kControlReply) &&
                               !(data[i + 2] & 1) && continues_escape(data[i + 3]);
      for (char c : colour_reply(control, byte, escape_next)) feed(static_cast<std::uint8_t>(c));
      ++replies;
    } else {
      feed(byte);
      fed.push_back(byte);
    }
    if (control & 2) timeout();
  }
  timeout();

  const bool plain =
      std::none_of(fed.begin(), fed.end(), [](std::uint8_t b) { return b == kEsc || b >= 0x80; });
  if (!plain) return 0;
  std::vector<TerminalInput> keys;
  std::size_t colour_replies = 0;
  for (const TerminalInput& in : out) {
    if (in.kind == TerminalInput::Kind::Key) keys.push_back(in);
    if (in.kind == TerminalInput::Kind::PaletteReply) ++colour_replies;
  }
  fuzz_expect(colour_replies == replies, "a reply lost or made up among plain bytes");
  fuzz_expect(keys.size() == fed.size(), "keys lost or made up in plain input");
  for (std::size_t i = 0; i < fed.size(); ++i) {
    if (fed[i] >= 0x20 && fed[i] < 0x7F) {
      fuzz_expect(keys[i].key.ch == fed[i], "a printable byte came out changed");
    }
  }
  return 0;
}

// The terminal's key decoder on any byte stream with timeouts between any two bytes: it
// hands out only keys the BIOS could deliver, ends every pending sequence at a timeout, and
// outside escape sequences and UTF-8 gives one key per byte, printable ASCII as itself.
//
// Input: pairs of a control byte (bit 0: a timeout before the byte, bit 1: one after it)
// and the byte fed.

#include <algorithm>
#include <array>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/key_decoder.h"
#include "tests/support/keys.h"

namespace {

using terminal::KeyDecoder;
using terminal::TerminalInput;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<TerminalInput> out;
  KeyDecoder decoder([&out](const TerminalInput& in) {
    expect_well_formed(in);
    out.push_back(in);
  });
  std::vector<std::uint8_t> fed;
  const auto timeout = [&decoder] {
    decoder.timeout();
    fuzz_expect(!decoder.pending(), "a sequence outlived its timeout");
  };
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    if (data[i] & 1) timeout();
    decoder.feed(data[i + 1]);
    fed.push_back(data[i + 1]);
    if (data[i] & 2) timeout();
    fuzz_expect(decoder.timeout_ms() > 0, "a wait of no time");
  }
  timeout();

  const bool plain =
      std::none_of(fed.begin(), fed.end(), [](std::uint8_t b) { return b == kEsc || b >= 0x80; });
  if (!plain) return 0;
  fuzz_expect(out.size() == fed.size(), "keys lost or made up in plain input");
  for (std::size_t i = 0; i < fed.size(); ++i) {
    if (fed[i] >= 0x20 && fed[i] < 0x7F) {
      fuzz_expect(out[i].key.ch == fed[i], "a printable byte came out changed");
    }
  }
  return 0;
}

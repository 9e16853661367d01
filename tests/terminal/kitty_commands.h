#pragma once
// Reads kitty graphics commands back for the tests: each ESC _ G keys ; payload ESC \ as a
// key map, and chunked transmissions (m=1 ... m=0) joined, base64-decoded, inflated (o=z)
// and PNGs (f=100) decoded.
// Bytes between commands (cursor moves) are kept in order too.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/png_file.h"

struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
  std::string key(const std::string& k) const {
    auto it = keys.find(k);
    return it == keys.end() ? std::string() : it->second;
  }
};

struct KittyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The stream split into commands and the text between them ("" where two commands touch).
struct KittyStream {
  std::vector<KittyCommand> commands;
  std::vector<std::string> between;  // between[i] comes before commands[i]; one more at the end
};
KittyStream parse_kitty_stream(std::string_view bytes);

// A transmission: the first command's keys, its chunks, and the pixel data as sent
// (inflated where o=z; a PNG's pixels as RGB, and the file as stored).
struct KittyTransmission {
  KittyCommand first;
  std::vector<const KittyCommand*> chunks;  // all of them, the first included
  std::vector<std::uint8_t> data;
  PngFile png;
};
// The transmissions and the other commands (deletes) in order of appearance.
struct KittyActions {
  std::vector<KittyTransmission> transmissions;
  std::vector<const KittyCommand*> deletes;
  std::vector<char> order;  // 't' or 'd' for each action
};
KittyActions kitty_actions(const KittyStream& stream);

std::vector<std::uint8_t> base64_decode(std::string_view text);
std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t>& data);
// An 8-bit indexed PNG's pixels through its palette; throws for any other PNG.
std::vector<std::uint8_t> indexed_png_rgb(const PngFile& png);

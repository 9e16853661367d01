/*
 * Turns a byte stream of kitty graphics commands back into data that tests can compare.
 * parse_kitty_stream splits the bytes into commands and the text between them; kitty_actions sorts
 * those commands into deletes and transmissions and runs the joined payload through base64, zlib
 * and PNG decoding as its keys ask. The result points into the KittyStream it was made from, so
 * that stream must outlive it.
 */
#include "kitty_commands.h"

#include <zlib.h>

namespace {

constexpr std::string_view kStart = "\x1b_G";
constexpr std::string_view kEnd = "\x1b\\";

KittyCommand parse_command(std::string_view body) {
  KittyCommand c;
  const std::size_t semicolon = body.find(';');
  const std::string_view keys = body.substr(0, semicolon);
  if (semicolon != std::string_view::npos) c.payload = std::string(body.substr(semicolon + 1));
  for (std::size_t at = 0; at < keys.size();) {
    std::size_t comma = keys.find(',', at);
    if (comma == std::string_view::npos) comma = keys.size();
    const std::string_view kv = keys.substr(at, comma - at);
    const std::size_t eq = kv.find('=');
    // A value may be empty, but an item without '=' or with nothing before it throws, and so does
    // the empty item between two commas.
    if (eq == std::string_view::npos || eq == 0) throw KittyError("bad key " + std::string(kv));
    const std::string k(kv.substr(0, eq));
    if (c.keys.count(k) != 0) throw KittyError("key twice: " + k);
    c.keys[k] = std::string(kv.substr(eq + 1));
    at = comma + 1;
  }
  return c;
}

int digit_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  throw KittyError(std::string("not base64: ") + c);
}

}  // namespace

KittyStream parse_kitty_stream(std::string_view bytes) {
  KittyStream s;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = bytes.find(kStart, at);
    // Stored before the check for a further command, so the text after the last one is kept and an
    // empty stream still yields one entry.
    s.between.emplace_back(bytes.substr(at, start == std::string_view::npos ? start : start - at));
    if (start == std::string_view::npos) return s;
    const std::size_t end = bytes.find(kEnd, start);
    if (end == std::string_view::npos) throw KittyError("command without its end");
    s.commands.push_back(
        parse_command(bytes.substr(start + kStart.size(), end - start - kStart.size())));
    at = end + kEnd.size();
  }
}

KittyActions kitty_actions(const KittyStream& stream) {
  KittyActions a;
  std::string encoded;
  // Points into a.transmissions. That vector grows just while this is null, so a reallocation
  // cannot leave it dangling.
  KittyTransmission* open = nullptr;
  for (const KittyCommand& c : stream.commands) {
    if (open == nullptr) {
      const std::string action = c.key("a");
      // The action is read where a transmission starts, since later chunks may leave it out.
      // Whatever is not d, a query included, counts as a transmission.
      if (action == "d") {
        a.deletes.push_back(&c);
        a.order.push_back('d');
        continue;
      }
      a.transmissions.push_back({c, {}, {}, {}});
      a.order.push_back('t');
      open = &a.transmissions.back();
      encoded.clear();
    }
    open->chunks.push_back(&c);
    encoded += c.payload;
    // A missing m ends the transmission too, so a single command needs none. Decoding waits until
    // here because a group of four base64 characters may be split between chunks.
    if (c.key("m") != "1") {
      open->data = base64_decode(encoded);
      if (open->first.key("o") == "z") open->data = inflate_all(open->data);
      if (open->first.key("f") == "100") {
        open->png = read_png_bytes(open->data);
        open->data = indexed_png_rgb(open->png);
      }
      open = nullptr;
    }
  }
  if (open != nullptr) throw KittyError("a transmission without its last chunk");
  return a;
}

std::vector<std::uint8_t> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) throw KittyError("base64 length not a multiple of 4");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    // For TQ== the pad is 2: the digits 19, 16, 0, 0 make 0x4D0000, and just the top byte 0x4D is
    // kept.
    const int pad = (text[i + 3] == '=') + (text[i + 2] == '=');
    if (pad > 0 && i + 4 != text.size()) throw KittyError("padding inside base64");
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      v = v << 6 | (c == '=' ? 0u : static_cast<unsigned>(digit_of(c)));
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

std::vector<std::uint8_t> inflate_all(const std::vector<std::uint8_t>& data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw KittyError("inflateInit");
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    // Truncated input cannot loop forever: once there is nothing left to read, inflate returns
    // Z_BUF_ERROR instead of Z_OK.
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  }
  // Bytes left over after the stream's end count as a failure too. The zlib state is released
  // before the throw, so a bad stream does not leak it.
  const bool whole = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) throw KittyError("not one whole zlib stream");
  return out;
}

std::vector<std::uint8_t> indexed_png_rgb(const PngFile& png) {
  if (!png.ok) throw KittyError("not a PNG");
  if (png.color_type != PNG_COLOR_TYPE_PALETTE || png.bit_depth != 8) {
    throw KittyError("not an 8-bit indexed PNG");
  }
  std::vector<std::uint8_t> rgb;
  for (const Rgb8 c : pixel_colours(png)) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  return rgb;
}

#pragma once
// What a picture file holds and what its decode does, walked through the program's own
// reader byte by byte: the header, the rows, where the pixels land, and what is damaged.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PictureReport {
  std::string text;                 // several lines, each ending in a line feed
  std::vector<std::string> damage;  // what is damaged, a line each; empty for a sound file
  std::int64_t pixels_written = 0;  // by its decode: none means nothing of it decodes
};

PictureReport examine_picture(std::span<const std::uint8_t> file);
// The report's text alone.
std::string describe_picture(std::span<const std::uint8_t> file);

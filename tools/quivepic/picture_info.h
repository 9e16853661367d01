#pragma once
// What a picture file holds and what its decode does, walked through the program's own
// reader byte by byte: the header, the rows, where the pixels land, and what is damaged.

#include <cstdint>
#include <span>
#include <string>

// Several lines of text, each ending in a line feed.
std::string describe_picture(std::span<const std::uint8_t> file);

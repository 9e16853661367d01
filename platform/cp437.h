#pragma once
// Code page 437 as Unicode: every byte is a glyph, control bytes included, so nothing from
// a file or a key reaches a host terminal raw.

#include <array>
#include <cstdint>
#include <string>

extern const std::array<char32_t, 256> kCp437ToUnicode;

std::string utf8_encode(char32_t code_point);
std::string cp437_to_utf8(std::uint8_t byte);
// The CP437 byte for a typed character; -1 when code page 437 has none.
int unicode_to_cp437(char32_t code_point);

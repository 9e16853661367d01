#pragma once
// Standard base64 with padding, for the dump's frame buffer.

#include <cstddef>
#include <cstdint>
#include <string>

std::string base64_encode(const std::uint8_t* data, std::size_t size);

#pragma once
// Standard base64 with padding: the dump's frame buffer and the kitty graphics payload.

#include <cstdint>
#include <span>
#include <string>

std::string base64_encode(std::span<const std::uint8_t> data);

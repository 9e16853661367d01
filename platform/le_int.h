#pragma once
// Little-endian integers stored as bytes, so records keep the file layout whatever the
// host's endianness and alignment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T>
struct LeInt {
  static_assert(std::is_integral_v<T>);
  std::array<std::uint8_t, sizeof(T)> bytes{};

  LeInt() = default;
  LeInt(T value) { *this = value; }  // NOLINT: behaves as the integer it stores
  LeInt& operator=(T value) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
    return *this;
  }
  operator T() const {  // NOLINT
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(U(bytes[i]) << (8 * i));
    return static_cast<T>(u);
  }
};

using LeInt16 = LeInt<std::int16_t>;
using LeUint16 = LeInt<std::uint16_t>;
using LeInt32 = LeInt<std::int32_t>;

static_assert(sizeof(LeInt16) == 2 && sizeof(LeInt32) == 4);

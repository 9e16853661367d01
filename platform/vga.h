#pragma once
// VGA DAC, ports 3C8h (write index) and 3C9h (data): the program only writes colours. An
// index write restarts the red/green/blue phase; every third data write moves to the next
// entry, 255 wrapping to 0. Bytes are stored as written; the adapter shows the low six bits.
// A frontend sees a change by comparing the entries with those it showed last.

#include <array>
#include <cstdint>

inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;

struct DacEntry {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const DacEntry&) const = default;
};

struct Dac {
  std::array<DacEntry, 256> stored{};  // as written
  std::uint8_t write_index = 0;
  std::uint8_t write_phase = 0;

  DacEntry shown(int index) const {
    const DacEntry& e = stored[static_cast<std::size_t>(index)];
    return {static_cast<std::uint8_t>(e.r & 63), static_cast<std::uint8_t>(e.g & 63),
            static_cast<std::uint8_t>(e.b & 63)};
  }
  void load_defaults();

  void out(std::uint16_t port, std::uint8_t value) {
    if (port == kDacWriteIndex) {
      write_index = value;
      write_phase = 0;
    } else if (port == kDacData) {
      DacEntry& e = stored[write_index];
      (write_phase == 0 ? e.r : write_phase == 1 ? e.g : e.b) = value;
      if (++write_phase == 3) {
        write_phase = 0;
        ++write_index;  // 255 wraps to 0
      }
    }
  }
};

// The adapter's power-on colour table, loaded by every mode set.
extern const std::array<DacEntry, 256> kVgaDefaultDac;

// The 16 text colours of mode 3 as 8-bit RGB (the default DAC entries the attribute
// controller selects for colours 0-15).
struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};
extern const std::array<Rgb8, 16> kVgaTextColours;
// A six-bit DAC value as an 8-bit intensity, rounded.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 63) * 255 + 31) / 63);
}

#pragma once
// Decodes a picture file the way the preview does: the program's own reader and EXPAND_PIC
// on a freshly mode-set machine, with one of the palettes loaded.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/vga.h"
#include "platform/video.h"

struct Pc;
struct SaverState;
class HeadlessFrontend;
class MemoryHostFs;

// A fresh machine in mode 13h with a palette loaded and the picture file opened for the
// reader as the preview opens it; closed again when the machine goes.
class PictureMachine {
 public:
  PictureMachine(std::span<const std::uint8_t> file, std::int16_t palette,
                 std::optional<std::uint32_t> seed);
  ~PictureMachine();
  PictureMachine(const PictureMachine&) = delete;
  PictureMachine& operator=(const PictureMachine&) = delete;

  SaverState& state() { return *state_; }
  Pc& pc() { return *pc_; }

 private:
  std::unique_ptr<MemoryHostFs> fs_;
  std::unique_ptr<HeadlessFrontend> frontend_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<SaverState> state_;
};

struct DecodedPicture {
  VideoMemory video_memory{};       // all 64 KiB at A000h; the screen is 0..63,999
  std::array<DacEntry, 256> dac{};  // as shown: six bits each
};

// `seed` stands for the time of day that palette 7 draws its colours from.
DecodedPicture decode_picture(std::span<const std::uint8_t> file, std::int16_t palette = 1,
                              std::optional<std::uint32_t> seed = std::nullopt);

// The decoded screen as `quivepic decode` writes it: a 320x200 indexed PNG whose palette is
// the DAC at 8 bits a channel.
std::vector<std::uint8_t> screen_png(const DecodedPicture& decoded);

#pragma once
// The reference frontend: a virtual clock, keys scripted at virtual times, and inspection.
// A run ends when the program exits, when it waits for a key with nothing left to come,
// or when a wait reaches the script's end plus the settle time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/frontend.h"
#include "platform/headless/key_script.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "platform/video.h"

// One presented state, kept when frame recording is on.
struct PresentedFrame {
  std::uint64_t clock_ms = 0;
  std::uint8_t mode = 0;
  TextScreen text;
  std::array<DacEntry, 256> dac{};
  std::vector<std::uint8_t> screen;  // window bytes 0..63,999 in mode 13h, else empty
};

class HeadlessFrontend : public Frontend {
 public:
  explicit HeadlessFrontend(KeyScript script = {}, std::uint64_t settle_ms = 1000);

  // Keys at absolute virtual times; the script's end moves to the latest of them.
  void add_key(Key key, std::uint64_t at_ms);
  void type(std::string_view ascii, std::uint64_t at_ms);
  // --seed: Randomize sees seed + the virtual clock instead of the real time of day.
  void set_seed(std::optional<std::uint32_t> seed) { seed_ = seed; }
  void record_frames(bool on) { recording_ = on; }
  // Called with the machine at every presented frame.
  void on_present(std::function<void(const Pc&)> observer) { observer_ = std::move(observer); }

  std::uint64_t clock_ms() const { return clock_ms_; }
  const std::vector<PresentedFrame>& frames() const { return frames_; }
  std::size_t keys_left() const { return script_.keys.size() - next_key_; }

  void wait_for_key(Pc& pc) override;
  void delay(Pc& pc, std::uint32_t ms) override;
  void poll_keys(Pc& pc) override;
  std::uint32_t time_of_day_ms() override;

 private:
  void feed(Pc& pc);
  void present(const Pc& pc);
  std::uint64_t deadline() const { return script_.end_ms + settle_ms_; }

  KeyScript script_;
  std::size_t next_key_ = 0;
  std::uint64_t settle_ms_;
  std::uint64_t clock_ms_ = 0;
  std::optional<std::uint32_t> seed_;
  bool recording_ = false;
  std::function<void(const Pc&)> observer_;
  std::vector<PresentedFrame> frames_;
};

#pragma once
// Reads the terminal: waits with poll, feeds the key decoder, queues the keys it yields,
// and turns signals into resizes or the end of the run.

#include <chrono>
#include <deque>
#include <functional>

#include "platform/keyboard.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/tty.h"

namespace terminal {

using Clock = std::chrono::steady_clock;

class TtyInput {
 public:
  explicit TtyInput(const Tty& tty);

  void on_resize(std::function<void(TermSize)> fn) { on_resize_ = std::move(fn); }
  // Waits until input, a signal, the end of a pending key sequence or `until`, and takes
  // what came. A terminating signal or a lost terminal ends the run (RunStopped).
  void pump(Clock::time_point until);
  // Sends the palette probe and waits at most `limit` for its answers.
  bool probe_palette(std::chrono::milliseconds limit);

  std::deque<Key>& keys() { return keys_; }

 private:
  void take_signals();
  void on_input(const TerminalInput& input);

  const Tty& tty_;
  KeyDecoder decoder_;
  PaletteProbe probe_;
  std::deque<Key> keys_;  // decoded, waiting for room in the BIOS buffer
  Clock::time_point last_byte_{};
  std::function<void(TermSize)> on_resize_;
  std::string bytes_;
};

}  // namespace terminal

#pragma once
// Reads the terminal: waits with poll, feeds the input parser, queues the keys it yields,
// and turns signals into resizes, job control or the end of the run.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/terminal/attributes_ledger.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/pixel_probe.h"
#include "platform/terminal/terminal_input_parser.h"
#include "platform/terminal/terminal_profile.h"
#include "platform/terminal/tty.h"

namespace terminal {

using Clock = std::chrono::steady_clock;

class TtyInput {
 public:
  // The DA1 requests the probe sends and all input read go into `ledger`.
  TtyInput(const Tty& tty, AttributesLedger& ledger);
  // Typed bytes are decoded in `charset`, which outlives this.
  void use_charset(const Charset& charset) { parser_.use_charset(charset); }

  // SIGWINCH: the size is the handler's to read, with the pixel fields it needs.
  void on_resize(std::function<void()> fn) { on_resize_ = std::move(fn); }
  // DA1 answers that are not the probe's.
  void on_device_attributes(std::function<void()> fn) { on_attributes_ = std::move(fn); }
  // Job control: `stop(ours)` gives the terminal back, undoing only what is still ours to
  // undo where the process group no longer owns the foreground; `resume` takes it again
  // and redraws. A stop asked for (SIGTSTP, or Ctrl-Z where `ctrl_z_stops`) gives the
  // terminal back and stops the process group; a SIGCONT takes the terminal again once it
  // is in the foreground, and until then nothing is read or written.
  void on_job_control(bool ctrl_z_stops, std::function<void(bool ours)> stop,
                      std::function<void()> resume) {
    ctrl_z_stops_ = ctrl_z_stops;
    on_stop_ = std::move(stop);
    on_resume_ = std::move(resume);
  }
  // Waits until input, a signal, the end of a pending key sequence or `until`, and takes
  // what came. A terminating signal or a lost terminal ends the run (RunStopped).
  void pump(Clock::time_point until);
  // Sends the probes asked for, waits at most kProbeLimit in all for their answers, and
  // sets the palette probe's entry back.
  ProbeReplies probe(const ProbeRequest& request);

  std::deque<Key>& keys() { return keys_; }

 private:
  void take_signals();
  // Acts on the newest stop or SIGCONT once the session has set up job control.
  void job_control();
  void stop();
  void continued();
  void on_input(const TerminalInput& input);
  bool write_round(std::string_view queries);  // and DA1
  void pixel_rounds(const ProbeRequest& request, Clock::time_point until);

  const Tty& tty_;
  AttributesLedger& ledger_;
  TerminalInputParser parser_;
  std::optional<PaletteProbe> probe_;
  std::optional<PixelProbe> pixel_probe_;  // fed the raw bytes of its rounds
  std::deque<Key> keys_;                   // decoded, waiting for room in the BIOS buffer
  Clock::time_point last_byte_{};
  std::function<void()> on_resize_, on_resume_, on_attributes_;
  std::function<void(bool)> on_stop_;
  bool ctrl_z_stops_ = false;
  int job_signal_ = 0;       // SIGTSTP or SIGCONT not acted on yet; 0: none
  bool given_back_ = false;  // the terminal is not ours: nothing read, nothing written
  std::string bytes_;
};

}  // namespace terminal

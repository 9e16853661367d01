#pragma once
// The machine in the host terminal: presents it at the start of every wait, delivers the
// decoded keys into the BIOS buffer and keeps real time on a monotonic clock.

#include <array>
#include <cstdint>

#include "platform/frontend.h"
#include "platform/terminal/tty_input.h"
#include "platform/terminal/writer.h"

namespace terminal {

// At most four bells a second, so a run of BEL bytes cannot flood the terminal.
class BellLimiter {
 public:
  static constexpr std::size_t kBellsPerSecond = 4;
  bool allow(std::uint64_t now_ms);

 private:
  std::array<std::uint64_t, kBellsPerSecond> recent_{};  // times of the last rings
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(TtyInput& input, Writer& writer) : input_(input), writer_(writer) {}

  void wait_for_key(Pc& pc) override;
  void delay(Pc& pc, std::uint32_t ms) override;
  void poll_keys(Pc& pc) override;
  std::uint32_t time_of_day_ms() override;
  void bell(Pc& pc) override;
  void finish(Pc& pc) override;

 private:
  void deliver(Pc& pc);

  TtyInput& input_;
  Writer& writer_;
  BellLimiter bells_;
};

}  // namespace terminal

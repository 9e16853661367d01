#include "platform/terminal/terminal_frontend.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/pc.h"

namespace terminal {
namespace {

constexpr std::uint64_t kBellWindowMs = 1000;
constexpr auto kFinalFrameLimit = std::chrono::milliseconds(500);

std::uint64_t monotonic_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

}  // namespace

// Once four rings are stored, next_ indexes the oldest: after rings at 0, 10, 20 and 30 ms, one at
// 999 is refused and one at 1000 allowed. Refused rings are not recorded, so they do not extend
// the silence.
bool BellLimiter::allow(std::uint64_t now_ms) {
  // The oldest of the last four rings must be a second old before a fifth.
  if (count_ == kBellsPerSecond && now_ms - recent_[next_] < kBellWindowMs) return false;
  recent_[next_] = now_ms;
  next_ = (next_ + 1) % kBellsPerSecond;
  if (count_ < kBellsPerSecond) ++count_;
  return true;
}

void TerminalFrontend::deliver(Pc& pc) {
  auto& keys = input_.keys();
  // Behind the notice nothing may happen that the user cannot see: keys typed then are
  // dropped, Ctrl-Break alone still ends the program.
  const bool held = shows_notice(pc.mode, writer_.size());
  while (!keys.empty()) {
    const bool dropped = held && !keys.front().ctrl_break;
    if (!dropped && !pc.keyboard.buffer.push(keys.front())) return;
    keys.pop_front();
  }
}

void TerminalFrontend::wait_for_key(Pc& pc) {
  writer_.submit(pc);
  // Keys already queued must count before the pump, which has no deadline here.
  deliver(pc);
  while (pc.keyboard.buffer.empty()) {
    input_.pump(Clock::time_point::max());
    deliver(pc);
  }
}

void TerminalFrontend::delay(Pc& pc, std::uint32_t ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  writer_.submit(pc);
  // The body runs first, so even a delay of 0 ms pumps input once.
  do {
    input_.pump(until);
    deliver(pc);
  } while (Clock::now() < until);
}

void TerminalFrontend::poll_keys(Pc& pc) {
  input_.pump(Clock::now());
  deliver(pc);
}

std::uint32_t TerminalFrontend::time_of_day_ms() {
  return local_time_of_day_ms();
}

void TerminalFrontend::bell(Pc&) {
  if (bells_.allow(monotonic_ms())) writer_.bell();
}

void TerminalFrontend::finish(Pc& pc) {
  writer_.submit(pc);
  writer_.drain(kFinalFrameLimit);
}

}  // namespace terminal

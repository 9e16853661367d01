#include "platform/headless/headless_frontend.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/pc.h"

HeadlessFrontend::HeadlessFrontend(KeyScript script, std::uint64_t settle_ms)
    : script_(std::move(script)), settle_ms_(settle_ms) {}

void HeadlessFrontend::add_key(Key key, std::uint64_t at_ms) {
  // Keys stay in time order; equal times keep the order they were added in.
  auto pos = std::upper_bound(script_.keys.begin() + static_cast<std::ptrdiff_t>(next_key_),
                              script_.keys.end(), at_ms,
                              [](std::uint64_t t, const ScriptedKey& k) { return t < k.at_ms; });
  script_.keys.insert(pos, ScriptedKey{at_ms, key});
  script_.end_ms = std::max(script_.end_ms, at_ms);
}

void HeadlessFrontend::type(std::string_view ascii, std::uint64_t at_ms) {
  for (char c : ascii) add_key(Key::character(static_cast<std::uint8_t>(c)), at_ms);
}

void HeadlessFrontend::feed(Pc& pc) {
  // Keys never get lost: one that finds the buffer full waits for room.
  while (next_key_ < script_.keys.size() && script_.keys[next_key_].at_ms <= clock_ms_ &&
         pc.keyboard.buffer.push(script_.keys[next_key_].key)) {
    ++next_key_;
  }
}

void HeadlessFrontend::present(const Pc& pc) {
  if (observer_) observer_(pc);
  if (!recording_) return;
  PresentedFrame f;
  f.clock_ms = clock_ms_;
  f.mode = pc.mode;
  f.text = pc.text;
  f.dac = pc.dac.stored;
  if (pc.mode == kModeVga256)
    f.screen.assign(pc.video_memory.begin(), pc.video_memory.begin() + kScreenBytes);
  frames_.push_back(std::move(f));
}

void HeadlessFrontend::wait_for_key(Pc& pc) {
  present(pc);
  feed(pc);
  while (pc.keyboard.buffer.empty()) {
    if (next_key_ >= script_.keys.size()) throw RunStopped{RunState::Waiting, 0, {}};
    clock_ms_ = std::max(clock_ms_, script_.keys[next_key_].at_ms);
    feed(pc);
  }
}

void HeadlessFrontend::delay(Pc& pc, std::uint32_t ms) {
  present(pc);
  // A wait that reaches the settle moment ends the run before the step it precedes.
  if (clock_ms_ + ms >= deadline()) {
    clock_ms_ = deadline();
    throw RunStopped{RunState::Settled, 0, {}};
  }
  clock_ms_ += ms;
  feed(pc);
}

void HeadlessFrontend::poll_keys(Pc& pc) {
  feed(pc);
}

std::uint32_t HeadlessFrontend::time_of_day_ms() {
  if (seed_) return static_cast<std::uint32_t>(*seed_ + clock_ms_);
  return local_time_of_day_ms();
}

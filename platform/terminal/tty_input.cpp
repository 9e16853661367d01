#include "platform/terminal/tty_input.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "platform/frontend.h"

namespace terminal {

TtyInput::TtyInput(const Tty& tty)
    : tty_(tty), decoder_([this](const TerminalInput& input) { on_input(input); }) {}

void TtyInput::on_input(const TerminalInput& input) {
  if (input.kind == TerminalInput::Kind::Key) {
    keys_.push_back(input.key);
  } else if (probe_ && !probe_->finished()) {
    probe_->on_input(input);  // replies to our queries are never keys
  } else if (input.kind == TerminalInput::Kind::DeviceAttributes && on_attributes_) {
    on_attributes_();
  }
}

void TtyInput::take_signals() {
  for (int signo : tty_.take_signals()) {
    if (is_terminating_signal(signo)) throw RunStopped{RunState::Exited, 128 + signo, {}};
    if (signo == SIGWINCH && on_resize_) on_resize_(tty_.size());
    if (signo == SIGTSTP && on_stop_) {
      on_stop_();
      continued_by_us_ = true;
    } else if (signo == SIGCONT && !std::exchange(continued_by_us_, false) && on_resume_) {
      on_resume_();
    }
  }
}

void TtyInput::pump(Clock::time_point until) {
  const bool pending = decoder_.pending();
  const auto sequence_end = last_byte_ + std::chrono::milliseconds(decoder_.timeout_ms());
  const auto wake = pending ? std::min(until, sequence_end) : until;
  tty_.wait(wake - Clock::now());
  take_signals();
  bytes_.clear();
  if (!tty_.read(bytes_)) throw RunStopped{RunState::Exited, 128 + SIGHUP, {}};
  if (!bytes_.empty()) {
    last_byte_ = Clock::now();
    for (char c : bytes_) decoder_.feed(static_cast<std::uint8_t>(c));
  } else if (decoder_.pending() && Clock::now() >= sequence_end) {
    decoder_.timeout();
  }
}

ProbeOutcome TtyInput::probe_palette(bool save_table) {
  const auto until = Clock::now() + kProbeLimit;
  probe_.emplace(save_table);
  while (!probe_->finished() && Clock::now() < until) {
    const unsigned round = probe_->round();
    decoder_.expect_replies(probe_->queries());
    if (!tty_.write_all(probe_->request(), kProbeLimit)) break;
    while (probe_->round() == round && Clock::now() < until) pump(until);
  }
  ProbeOutcome outcome{probe_->proven(), probe_->saved()};
  tty_.write_all(probe_entry_restore(outcome.saved), kProbeLimit);
  return outcome;
}

}  // namespace terminal

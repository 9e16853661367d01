/*
 * Reads the terminal for the session: keys, replies to queries, signals and job control. pump does
 * all the waiting and reading; each pass takes signals, then job control, then bytes, which the
 * parser hands back through on_input to the key queue, the palette probe or the attributes
 * callback. probe runs on the same pump, so keys typed meanwhile are queued. An ending signal or a
 * lost terminal leaves pump as a thrown RunStopped.
 */
#include "platform/terminal/tty_input.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "platform/exit_status.h"
#include "platform/frontend.h"
#include "platform/terminal/escape_codes.h"
#include "platform/terminal/pixel_probe.h"

namespace terminal {
namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
// How often a program given back looks whether the terminal is its own again: `fg` of a
// job running in the background sends no SIGCONT.
constexpr auto kForegroundCheck = std::chrono::milliseconds(100);

}  // namespace

// The parser's sink holds this object's address, so the object must stay where it was built.
TtyInput::TtyInput(const Tty& tty, AttributesLedger& ledger)
    : tty_(tty),
      ledger_(ledger),
      parser_([this](const TerminalInput& input) { on_input(input); }) {}

void TtyInput::on_input(const TerminalInput& input) {
  if (input.kind == TerminalInput::Kind::Key) {
    if (ctrl_z_stops_ && input.key.ch == kCtrlZ && !input.key.ctrl_break) {
      Tty::ask_stop();
      // Both steps are needed: ask_stop records the request that stop_group checks before
      // stopping, and job_signal_ makes job_control call stop.
      job_signal_ = SIGTSTP;
    } else {
      keys_.push_back(input.key);
    }
  } else if (probe_ && !probe_->finished()) {
    probe_->on_input(input);  // replies to our queries are never keys
  } else if (input.kind == TerminalInput::Kind::DeviceAttributes && on_attributes_) {
    on_attributes_();
  }
}

// Empties the pipe before throwing, so the signals behind an ending one are taken too. Of SIGTSTP
// and SIGCONT the last wins: a stop already followed by a continue is handled as a continue.
void TtyInput::take_signals() {
  std::optional<int> ending;
  for (int signo : tty_.take_signals()) {
    if (is_terminating_signal(signo) && !ending) ending = signo;
    if (signo == SIGWINCH && on_resize_ && !given_back_) on_resize_();
    if (signo == SIGTSTP || signo == SIGCONT) job_signal_ = signo;
  }
  // The first decides: a second one while the exit drains is no news.
  if (ending) throw RunStopped{RunState::Exited, signal_status(*ending), {}};
}

void TtyInput::job_control() {
  // Until on_stop_ is set, the signal stays recorded and is handled by a later call.
  if (!on_stop_ || job_signal_ == 0) return;
  if (std::exchange(job_signal_, 0) == SIGTSTP) {
    stop();
  } else {
    continued();
  }
}

void TtyInput::stop() {
  // A second stop while the terminal is already given back must not give it back again.
  if (!given_back_) {
    on_stop_(tty_.owns_foreground());
    given_back_ = true;
  }
  // Returns once the group is continued, with the terminal still given back. A later SIGCONT or
  // foreground check calls continued, which takes it back.
  Tty::stop_group();
}

void TtyInput::continued() {
  if (tty_.owns_foreground()) {
    // Runs even if nothing was given back: SIGSTOP gives no warning, and the shell may have used
    // the terminal since.
    on_resume_();
    given_back_ = false;
  } else if (!given_back_) {
    // Stopped from elsewhere (SIGSTOP) and continued in the background.
    on_stop_(false);
    given_back_ = true;
  }
}

// One pass, which may return well before `until`; callers loop on their own condition.
void TtyInput::pump(Clock::time_point until) {
  const bool pending = parser_.pending();
  const auto sequence_end = last_byte_ + std::chrono::milliseconds(parser_.timeout_ms());
  auto wake = pending ? std::min(until, sequence_end) : until;
  if (given_back_) wake = std::min(until, Clock::now() + kForegroundCheck);
  tty_.wait(wake - Clock::now(), !given_back_);
  // Signals and job control come before the read: once the terminal is given back, reading from
  // the background could stop the process with SIGTTIN.
  take_signals();
  job_control();
  if (given_back_ && on_resume_ && tty_.owns_foreground()) continued();
  if (given_back_) return;
  bytes_.clear();
  if (!tty_.read(bytes_)) {
    ledger_.lose();
    throw RunStopped{RunState::Exited, signal_status(SIGHUP), {}};
  }
  if (!bytes_.empty()) {
    const auto now = Clock::now();
    // Asked before the new bytes are fed, while last_byte_ is still the previous read: the gap
    // belongs to the string already begun.
    if (parser_.in_string()) {
      parser_.reply_gap(static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(now - last_byte_).count()));
    }
    last_byte_ = now;
    // The ledger and the pixel probe get the raw bytes, since the parser drops strings that are
    // not colour replies.
    ledger_.read(bytes_);
    if (pixel_probe_) pixel_probe_->feed(bytes_);
    for (char c : bytes_) parser_.feed(static_cast<std::uint8_t>(c));
    job_control();  // Ctrl-Z typed
  } else if (parser_.pending() && Clock::now() >= sequence_end) {
    // Only when this pass read nothing: bytes already waiting after a late wake-up still complete
    // their sequence.
    parser_.timeout();
  }
}

bool TtyInput::write_round(std::string_view queries) {
  const std::string round = std::string(queries) + std::string(kDeviceAttributesRequest);
  return ledger_.ask([&] { return tty_.write_all(round, kProbeLimit); });
}

ProbeReplies TtyInput::probe(const ProbeRequest& request) {
  // One deadline covers both probes, so a slow palette probe leaves less time for the pixel
  // rounds.
  const auto until = Clock::now() + kProbeLimit;
  ProbeReplies outcome;
  outcome.table_asked = request.palette;
  // The pixel probe's first round rides on the palette probe's.
  std::string pixel_queries;
  if (request.pixels) pixel_queries = *pixel_probe_.emplace(*request.pixels).next_round();
  if (request.palette) {
    probe_.emplace(request.save_table, request.save_defaults);
    while (!probe_->finished() && Clock::now() < until) {
      const unsigned round = probe_->round();
      // Announced before the write, so that no reply can arrive unexpected.
      parser_.expect_replies(probe_->queries());
      // Every round ends with DA1.
      const std::string request = std::exchange(pixel_queries, {}) + probe_->request();
      if (!ledger_.ask([&] { return tty_.write_all(request, kProbeLimit); })) break;
      while (probe_->round() == round && Clock::now() < until) pump(until);
    }
    outcome.proven = probe_->proven();
    outcome.saved = probe_->saved();
    // Also sent after a timeout or a failed write, as a change may have gone out without its
    // reply.
    tty_.write_all(probe_entry_restore(outcome.saved), kProbeLimit);
  }
  if (pixel_probe_) {
    parser_.expect_replies(0);
    // With a palette probe the first pixel queries have already gone out, so only the answer is
    // awaited.
    if (request.palette || write_round(pixel_queries)) pixel_rounds(request, until);
    // Taken even when time ran out: the replies that did come still count.
    outcome.pixels = pixel_probe_->replies();
    pixel_probe_.reset();
  }
  return outcome;
}

void TtyInput::pixel_rounds(const ProbeRequest& request, Clock::time_point until) {
  while (true) {
    while (!pixel_probe_->answered() && Clock::now() < until) pump(until);
    // Out of time: no further round is sent after one left unanswered.
    if (!pixel_probe_->answered()) return;
    const std::optional<std::string> queries = pixel_probe_->next_round();
    if (!queries) return;
    if (pixel_probe_->sets_registers() && request.on_register_request) {
      request.on_register_request();
    }
    if (!write_round(*queries)) return;
  }
}

}  // namespace terminal

#include "platform/terminal/attributes_ledger.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/terminal/control_sequences.h"
#include "platform/terminal/tty.h"

namespace terminal {
namespace {

using Clock = AttributesLedger::Clock;

// The wait costs nothing where the answer comes; only a terminal that stopped answering
// waits it out. Generous, since a busy machine may hold up the terminal too.
constexpr auto kShortestQuiet = std::chrono::seconds(1);
constexpr auto kLongestQuiet = std::chrono::seconds(3);
// A terminal that keeps sending without ever ending its answers.
constexpr auto kLongestDrain = std::chrono::seconds(10);

// The next byte before `until`; nothing when none came, and the ledger lost where the
// terminal hung up (end of file, EIO). A signal meanwhile (a second one at the exit) does
// not cut the wait short.
std::optional<char> next_byte(int in_fd, Clock::time_point until, AttributesLedger& ledger) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left < 0) return std::nullopt;
    pollfd p{in_fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char byte = 0;
    const ssize_t n = ::read(in_fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    ledger.lose();
    return std::nullopt;
  }
}

}  // namespace

void AttributesLedger::sent() {
  const std::lock_guard lock(mutex_);
  sent_at_.push_back(Clock::now());
}

void AttributesLedger::withdraw() {
  const std::lock_guard lock(mutex_);
  if (!sent_at_.empty()) sent_at_.pop_back();
}

void AttributesLedger::read(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  for (const char byte : bytes) {
    if (counter_.feed(byte) == 0) continue;
    answered_any_ = true;
    if (sent_at_.empty()) continue;  // a reply to a request of someone else's
    slowest_ = std::max(slowest_, Clock::now() - sent_at_.front());
    sent_at_.pop_front();
  }
}

unsigned AttributesLedger::outstanding() const {
  const std::lock_guard lock(mutex_);
  return static_cast<unsigned>(sent_at_.size());
}

bool AttributesLedger::ever_answered() const {
  const std::lock_guard lock(mutex_);
  return answered_any_;
}

AttributesLedger::Clock::duration AttributesLedger::slowest() const {
  const std::lock_guard lock(mutex_);
  return slowest_;
}

unsigned AttributesReplyCounter::feed(char byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    return 0;
  }
  switch (state_) {
    case State::Escape:
      state_ = byte == '[' ? State::Csi : State::Ground;
      return 0;
    case State::Csi:
      state_ = byte == '?' ? State::Params : State::Ground;
      return 0;
    case State::Params:
      if ((byte >= '0' && byte <= '9') || byte == ';') return 0;
      state_ = State::Ground;
      return byte == 'c' ? 1 : 0;
    case State::Ground:
      return 0;
  }
  return 0;
}

void drain_replies(int in_fd, int out_fd, AttributesLedger& ledger) {
  // In the background the terminal is the shell's: its input is not ours to read.
  if (ledger.lost() || !ledger.ever_answered() || !owns_foreground(in_fd)) return;
  const auto ask = [out_fd] {
    return write_all(out_fd, kDeviceAttributesRequest, std::chrono::milliseconds(100));
  };
  if (!ledger.ask(ask)) return;
  const auto quiet =
      std::clamp<Clock::duration>(3 * ledger.slowest(), kShortestQuiet, kLongestQuiet);
  const auto give_up = Clock::now() + kLongestDrain;
  auto last_heard = Clock::now();
  while (ledger.outstanding() > 0) {
    const std::optional<char> byte =
        next_byte(in_fd, std::min(last_heard + quiet, give_up), ledger);
    if (!byte) break;
    last_heard = Clock::now();
    ledger.read(std::string_view(&*byte, 1));
  }
  // The answers did not all come: what the terminal sent so far is not the shell's.
  if (ledger.outstanding() > 0 && !ledger.lost()) tcflush(in_fd, TCIFLUSH);
}

}  // namespace terminal

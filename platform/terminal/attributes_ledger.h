#pragma once
// The DA1 requests that reached the terminal and the replies read back. Every terminal
// answers DA1 once it has read what came before, one reply a request and in order, so the
// end of a run can read up to the answer to its own last request: every reply the terminal
// owed is then read, and nothing is left for the shell.

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string_view>

namespace terminal {

// Counts the DA1 replies (CSI ? params c) in raw terminal input, across reads.
class AttributesReplyCounter {
 public:
  // The replies completed by `byte`: 0 or 1.
  unsigned feed(char byte);

 private:
  enum class State { Ground, Escape, Csi, Params };
  State state_ = State::Ground;
};

class AttributesLedger {
 public:
  using Clock = std::chrono::steady_clock;

  // Writes a request through `write`, true when it went out whole (any thread). It is
  // entered first, since its answer may be read on another thread as soon as it is out,
  // and withdrawn where the write failed: that answer will not come.
  template <typename Write>
  bool ask(Write&& write) {
    sent();
    if (write()) return true;
    withdraw();
    return false;
  }
  // Raw input as read from the terminal, in order, before anything else reads it: the
  // replies are counted across reads, so one cut between the run and the exit's drain
  // still counts.
  void read(std::string_view bytes);
  // The terminal is gone or hung up: nothing is asked of it or read from it any more.
  void lose() { lost_ = true; }

  unsigned outstanding() const;
  bool ever_answered() const;
  bool lost() const { return lost_; }
  // How long the slowest reply so far took.
  Clock::duration slowest() const;

 private:
  void sent();
  void withdraw();

  mutable std::mutex mutex_;
  std::deque<Clock::time_point> sent_at_;  // the requests not answered yet, oldest first
  bool answered_any_ = false;
  Clock::duration slowest_{};
  AttributesReplyCounter counter_;
  std::atomic<bool> lost_ = false;
};

// Before the terminal is given back, reads what the terminal still owes, one byte at a time
// (so nothing typed after the last answer is taken), dropping it. Where DA1 was answered
// during the run, asks it once more and reads until every request is answered; the wait
// ends once the terminal has been quiet for three times its slowest reply (1 to 3 s), and
// then the input is flushed. Where it was never answered (dvtm, a serial console), there is
// no answer to wait for: sends nothing, reads nothing. Never more than 10 s in all; nothing
// at all once the terminal is lost, or while another process group has its foreground;
// ends at once where it hangs up meanwhile.
void drain_replies(int in_fd, int out_fd, AttributesLedger& ledger);

}  // namespace terminal

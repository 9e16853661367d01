/*
 * Runs a thread that renders the newest machine state and writes the bytes to the terminal.
 * Callers change the pending state and flags under mutex_ and notify changed_; run() wakes, copies
 * what it needs, then renders and writes with the mutex released. While busy_ is set presenter_
 * belongs to that thread, so suspend() touches it only once a frame is done and stop() only after
 * the join. stop() also fills the string that the exit step pushed by the constructor will write.
 */
#include "platform/terminal/writer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/terminal/escape_codes.h"
#include "platform/terminal/tty.h"

namespace terminal {

Writer::Writer(int fd, Presenter presenter, TermSize size, ExitStack& exits,
               AttributesLedger& ledger)
    : fd_(fd), presenter_(std::move(presenter)), exits_(exits), ledger_(ledger) {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
  latest_.size = size;
  exits_.push([fd, leave = leave_] { write_all(fd, *leave, std::chrono::milliseconds(500)); });
  // Signals go to the program's thread, whose waits look at them.
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so the block has to come before the thread
  // starts; the caller's own mask is put back right after.
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Writer::submit(const Pc& pc) {
  const std::lock_guard lock(mutex_);
  capture(pc, latest_);
  has_view_ = fresh_ = true;
  changed_.notify_all();
}

void Writer::resize(TermSize size) {
  const std::lock_guard lock(mutex_);
  latest_.size = size;
  // Before the first submit() there is no state to draw, so a resize then only records the size.
  fresh_ = has_view_;
  changed_.notify_all();
}

TermSize Writer::size() {
  const std::lock_guard lock(mutex_);
  return latest_.size;
}

void Writer::bell() {
  const std::lock_guard lock(mutex_);
  ++bells_;
  changed_.notify_all();
}

void Writer::drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [this] {
    // A frame the presenter wants to retry counts as unfinished, so a drain waits for it too, up
    // to the limit.
    return stopping_ || lost_ || (!fresh_ && !busy_ && bells_ == 0 && !retry_at_ms_);
  });
}

void Writer::stop() {
  {
    const std::lock_guard lock(mutex_);
    // A second call, such as the destructor's after an explicit stop(), finds the thread already
    // joined and does nothing.
    if (!thread_.joinable()) return;
    stopping_ = true;
    changed_.notify_all();
  }
  const char byte = 0;
  if (wake_write_ >= 0 && ::write(wake_write_, &byte, 1) < 0) {
    // The pipe is full: the thread has its wake-up already.
  }
  // The mutex is released by now, since run() must take it again to see stopping_. After the join
  // nothing else uses presenter_ or the pipe.
  thread_.join();
  *leave_ = presenter_.leave();
  for (int fd : {wake_read_, wake_write_}) {
    if (fd >= 0) close(fd);
  }
  wake_read_ = wake_write_ = -1;
}

void Writer::suspend(bool ours) {
  std::unique_lock lock(mutex_);
  // Set before the wait, which releases the mutex: the frame under way can finish, but no new one
  // starts.
  paused_ = true;
  // A frame the terminal does not take keeps the presenter busy: leave its undo then.
  if (changed_.wait_for(lock, std::chrono::seconds(1), [this] { return !busy_; }) && ours) {
    write_all(fd_, presenter_.undo(), std::chrono::milliseconds(500));
  }
}

void Writer::answered() {
  const std::lock_guard lock(mutex_);
  presenter_answered_ = true;
  fresh_ = has_view_;
  changed_.notify_all();
}

void Writer::resume() {
  const std::lock_guard lock(mutex_);
  paused_ = false;
  forget_ = true;  // the thread's own presenter, at its next frame
  fresh_ = has_view_;
  changed_.notify_all();
}

std::uint64_t Writer::now_ms() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void Writer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto ready = [this] {
      if (stopping_) return true;
      return !paused_ && (fresh_ || bells_ > 0 || (retry_at_ms_ && now_ms() >= *retry_at_ms_));
    };
    if (retry_at_ms_ && !paused_) {
      const std::uint64_t now = now_ms();
      // The values are unsigned, so a deadline already past must give 0: with a retry at 500 and
      // now at 620, the subtraction would wrap to a huge wait.
      const std::uint64_t wait = *retry_at_ms_ > now ? *retry_at_ms_ - now : 0;
      changed_.wait_for(lock, std::chrono::milliseconds(wait), ready);
    } else {
      changed_.wait(lock, ready);
    }
    if (stopping_) return;
    // A timed wait can also end with nothing to do, for example when suspend() came during it.
    if (!ready()) continue;
    if (fresh_) working_ = latest_;
    if (std::exchange(forget_, false)) presenter_.forget();
    if (std::exchange(presenter_answered_, false)) presenter_.answered(now_ms());
    // A bell or a due retry renders as well, from the copy in working_ if no newer state came.
    const bool render = has_view_;
    fresh_ = false;
    std::string bytes(bells_, kBel);
    bells_ = 0;
    busy_ = true;
    lock.unlock();

    std::optional<std::uint64_t> retry_at_ms;
    if (render) {
      Presenter::Frame frame = presenter_.present(working_, now_ms());
      // Pushed before the frame is written, so an exit halfway through it still shows the cursor
      // again.
      push_undos();
      bytes += frame.bytes;
      retry_at_ms = frame.retry_at_ms;
    }
    // Asked at the end of a frame, which goes out as the ledger's request.
    const auto write = [&] { return write_frame(bytes); };
    if (bytes.ends_with(kDeviceAttributesRequest)) {
      ledger_.ask(write);
    } else {
      write();
    }

    lock.lock();
    retry_at_ms_ = retry_at_ms;
    busy_ = false;
    changed_.notify_all();
  }
}

void Writer::push_undos() {
  if (presenter_.has_hidden_cursor() && !cursor_undo_) {
    cursor_undo_ = true;
    exits_.push([fd = fd_] { write_all(fd, kShowCursor, std::chrono::milliseconds(500)); });
  }
}

bool Writer::write_frame(const std::string& bytes) {
  std::string_view left = bytes;
  while (!left.empty() && !lost_) {
    const ssize_t n = ::write(fd_, left.data(), left.size());
    if (n > 0) {
      left.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // A full terminal (EAGAIN) or an interrupted call falls through to the poll and is tried
    // again; other errors set lost_, which ends later writes at the loop's condition.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      lost_ = true;
      return false;
    }
    std::array<pollfd, 2> p{{{fd_, POLLOUT, 0}, {wake_read_, POLLIN, 0}}};
    poll(p.data(), p.size(), -1);
    // The byte from stop() is left in the pipe, which therefore stays readable for any later poll.
    if (p[1].revents != 0) {
      // Stopping: leave the rest unwritten, and end a string the frame may have cut.
      write_all(fd_, kStringTerminator, std::chrono::milliseconds(100));
      return false;
    }
  }
  return left.empty();
}

}  // namespace terminal

/*
 * Pops undo actions off a mutex-guarded stack and calls each with the lock released, so an undo
 * may push another without deadlock, and the same run picks it up.
 */
#include "platform/terminal/exit_stack.h"

namespace terminal {

void ExitStack::push(std::function<void()> undo) {
  const std::lock_guard lock(mutex_);
  undos_.push_back({std::move(undo), true});
}

void ExitStack::push_process(std::function<void()> undo) {
  const std::lock_guard lock(mutex_);
  undos_.push_back({std::move(undo), false});
}

void ExitStack::hold_terminal(bool held) {
  const std::lock_guard lock(mutex_);
  terminal_held_ = held;
}

void ExitStack::run() {
  for (;;) {
    Undo undo;
    bool held = true;
    {
      const std::lock_guard lock(mutex_);
      if (undos_.empty()) return;
      undo = std::move(undos_.back());
      undos_.pop_back();
      held = terminal_held_;
    }
    // Already popped, so a terminal undo skipped here is gone for good.
    if (undo.of_terminal && !held) continue;
    try {
      undo.action();
    } catch (...) {
      // One failed undo must not keep the others from running.
    }
  }
}

}  // namespace terminal

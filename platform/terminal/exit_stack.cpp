#include "platform/terminal/exit_stack.h"

namespace terminal {

void ExitStack::push(std::function<void()> undo) {
  const std::lock_guard lock(mutex_);
  undos_.push_back(std::move(undo));
}

void ExitStack::run() {
  for (;;) {
    std::function<void()> undo;
    {
      const std::lock_guard lock(mutex_);
      if (undos_.empty()) return;
      undo = std::move(undos_.back());
      undos_.pop_back();
    }
    try {
      undo();
    } catch (...) {
      // One failed undo must not keep the others from running.
    }
  }
}

}  // namespace terminal

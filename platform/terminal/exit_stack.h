#pragma once
// Every change made to the terminal pushes the action that undoes it; one place runs them,
// newest first, on every way out.

#include <functional>
#include <mutex>
#include <vector>

namespace terminal {

class ExitStack {
 public:
  ExitStack() = default;
  ExitStack(const ExitStack&) = delete;
  ExitStack& operator=(const ExitStack&) = delete;
  ~ExitStack() { run(); }

  void push(std::function<void()> undo);
  // Runs and forgets every undo pushed so far; safe to call more than once.
  void run();

 private:
  std::mutex mutex_;  // the writer thread pushes too
  std::vector<std::function<void()>> undos_;
};

}  // namespace terminal

#pragma once
// Every change made to the terminal pushes the action that undoes it; one place runs them,
// newest first, on every way out. While the terminal is given back (job control) its undos
// are done already and the terminal may be another process's: a run ending then skips them.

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

  // Undoes a change to the terminal.
  void push(std::function<void()> undo);
  // Undoes a change to the process alone (a signal's handler, a descriptor): always run.
  void push_process(std::function<void()> undo);
  // Whether the terminal is ours: false from giving it back until taking it again.
  void hold_terminal(bool held);
  // Runs and forgets every undo pushed so far; safe to call more than once.
  void run();

 private:
  struct Undo {
    std::function<void()> action;
    bool of_terminal = true;
  };

  std::mutex mutex_;  // the writer thread pushes too
  std::vector<Undo> undos_;
  bool terminal_held_ = true;  // guarded by mutex_
};

}  // namespace terminal

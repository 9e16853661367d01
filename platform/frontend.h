#pragma once
// What shows the machine to a user and feeds it keys and time. The program never sees
// which frontend runs; time passes only in DELAY and the key waits, and that is where a
// frontend presents the machine.

#include <cstdint>
#include <stdexcept>
#include <string>

struct Pc;

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Blocks until the keyboard buffer holds a key (may end the run instead).
  virtual void wait_for_key(Pc& pc) = 0;
  // Lets `ms` milliseconds pass from now, queueing keys that arrive meanwhile.
  virtual void delay(Pc& pc, std::uint32_t ms) = 0;
  // Queues keys that have arrived, without waiting (KEYPRESSED).
  virtual void poll_keys(Pc& pc) = 0;
  // Milliseconds since midnight, as the DOS clock would tell them (Randomize).
  virtual std::uint32_t time_of_day_ms() = 0;
  // BEL went through the write path.
  virtual void bell(Pc&) {}
  // The program is about to end normally; a frontend shows the final state.
  virtual void finish(Pc&) {}
};

// Ends the program: Ctrl-Break (255), the heap stop (203). Unwinds to the run loop so
// destructors restore the host; `message` is printed there, outside the emulated screen.
struct ProgramExit {
  int code = 0;
  std::string message;
};

// How a run ended. Headless runs may also end while the program waits.
enum class RunState { Exited, Waiting, Settled };

// Thrown by a frontend that ends the run while the program is still running (the headless
// script ran out, a lost terminal, a signal).
struct RunStopped {
  RunState state = RunState::Waiting;
  int exit_code = 0;  // for a stop that still exits the process (signals: 128 + n)
  std::string message;
};

#pragma once
// Output on a thread of its own, so the program never waits for the terminal: the program
// hands over the machine state, the writer renders the newest state it has against what
// the terminal shows and writes it; states that arrive while it writes replace each other.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/terminal/attributes_ledger.h"
#include "platform/terminal/exit_stack.h"
#include "platform/terminal/presenter.h"

struct Pc;

namespace terminal {

class Writer {
 public:
  // `fd` is non-blocking. Undoing what the frames change (the cursor) is pushed onto
  // `exits` before those frames go out, and the line the shell gets after the last frame
  // (Presenter::leave) at once; the colour table's undo is the caller's. The DA1 requests
  // that go out whole are entered in `ledger`.
  Writer(int fd, Presenter presenter, TermSize size, ExitStack& exits, AttributesLedger& ledger);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { stop(); }

  void submit(const Pc& pc);
  void resize(TermSize size);
  // The terminal's size as last given.
  TermSize size();
  void bell();
  // Waits until everything handed over is written, at most `limit`.
  void drain(std::chrono::milliseconds limit);
  // Ends the thread, abandoning a frame the terminal does not take; the exit's line is then
  // the one after what was drawn last.
  void stop();
  // Job control: stops writing once the frame under way is out and, where the terminal is
  // still `ours`, undoes the frames' changes; resume() draws everything anew.
  void suspend(bool ours);
  void resume();
  // The terminal answered DA1 (see Presenter::answered).
  void answered();

 private:
  void run();
  // Whether all of `bytes` went out.
  bool write_frame(const std::string& bytes);
  void push_undos();
  std::uint64_t now_ms() const;

  int fd_;
  Presenter presenter_;
  ExitStack& exits_;
  AttributesLedger& ledger_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int wake_read_ = -1, wake_write_ = -1;
  bool cursor_undo_ = false;
  // Shared with the exit's undo, which may run after this is gone.
  std::shared_ptr<std::string> leave_ = std::make_shared<std::string>();
  std::atomic<bool> lost_ = false;  // writes failed: the terminal is gone

  std::mutex mutex_;
  std::condition_variable changed_;
  MachineView latest_;   // guarded by mutex_
  MachineView working_;  // the writer's own copy
  bool has_view_ = false, fresh_ = false, busy_ = false, stopping_ = false, paused_ = false;
  bool presenter_answered_ = false;  // a DA1 answer for the presenter, guarded by mutex_
  bool forget_ = false;              // the terminal lost what it showed, guarded by mutex_
  unsigned bells_ = 0;
  std::optional<std::uint64_t> retry_at_ms_;
  std::thread thread_;
};

}  // namespace terminal

/*
 * Turns the first of four end signals into an end of bounded length. The handler keeps the
 * signal's number in an atomic, arms a one-shot timer and writes a byte to a pipe, which wakes a
 * poll on end_signal_fd. If the process is still running when the timer fires, the SIGALRM handler
 * exits with the status that end_signal_status reports.
 */
#include "platform/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/exit_status.h"

namespace {

constexpr std::array<int, 4> kEndSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Time for the clean end before the process goes regardless.
constexpr long kCleanEndNs = 200'000'000;

// Touched from handlers: lock-free atomics and descriptors only.
std::atomic<int> first_signal = 0;
std::atomic<int> sigterm_exit = signal_status(SIGTERM);
std::atomic<bool> installed = false;
int wake_pipe[2] = {-1, -1};
timer_t deadline{};
struct sigaction before[kEndSignals.size()];
struct sigaction before_alarm;

static_assert(std::atomic<int>::is_always_lock_free);

int status_of(int signo) {
  return signo == SIGTERM ? sigterm_exit.load() : signal_status(signo);
}

void on_end_signal(int signo) {
  int none = 0;
  // Only the first signal finds 0 here: once SIGINT is kept, a later SIGTERM finds 2 and returns,
  // so neither the timer nor the status changes.
  if (!first_signal.compare_exchange_strong(none, signo)) return;
  // timer_settime and write may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  const itimerspec once{{0, 0}, {0, kCleanEndNs}};
  timer_settime(deadline, 0, &once, nullptr);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// The clean end took too long.
void on_deadline(int) {
  _exit(status_of(first_signal.load()));
}

void install(int signo, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The others wait while one is handled; an interrupted read or write goes on.
  sigemptyset(&action.sa_mask);
  for (const int s : kEndSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  if (sigaction(signo, &action, old) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot catch the end signals");
  }
}

void make_wake_pipe() {
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the signal pipe");
  }
}

void make_deadline() {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  if (timer_create(CLOCK_MONOTONIC, &event, &deadline) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the end's timer");
  }
}

}  // namespace

void catch_end_signals(int sigterm_status) {
  if (installed) return;
  // The pipe and the timer come before the handlers, since a signal may arrive as soon as one is
  // installed and needs both.
  make_wake_pipe();
  make_deadline();
  sigterm_exit = sigterm_status;
  install(SIGALRM, on_deadline, &before_alarm);
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    install(kEndSignals[i], on_end_signal, &before[i]);
  }
  installed = true;
}

void release_end_signals() {
  if (!installed) return;
  // The old actions come back first, so a new signal no longer reaches the timer and pipe taken
  // down below.
  for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
    sigaction(kEndSignals[i], &before[i], nullptr);
  }
  timer_delete(deadline);
  sigaction(SIGALRM, &before_alarm, nullptr);
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
  installed = false;
  // The exchange clears the kept signal, so a later catch starts afresh; raise then delivers it
  // under the restored action.
  if (const int signo = first_signal.exchange(0)) raise(signo);
}

int end_signal() {
  return first_signal.load();
}

int end_signal_status() {
  const int signo = end_signal();
  return signo == 0 ? 0 : status_of(signo);
}

int end_signal_fd() {
  return installed ? wake_pipe[0] : -1;
}

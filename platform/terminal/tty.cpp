#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/terminal/charset.h"
#include "platform/terminal/escape_codes.h"

namespace terminal {
namespace {

constexpr std::array<int, 7> kCaughtSignals = {SIGTERM,  SIGHUP,  SIGINT, SIGQUIT,
                                               SIGWINCH, SIGTSTP, SIGCONT};
constexpr auto kScreenSwitchLimit = std::chrono::seconds(1);

// ASCII as G0 too: a frame cut short may have left the DEC line-drawing set in.
std::string leave_screen_bytes() {
  std::string leave(kSgrReset);
  leave += kLineDrawingOff;
  return leave += kLeaveAltScreen;
}

// The write end of the self-pipe, and where job control stands: all a signal handler may
// touch.
volatile sig_atomic_t g_signal_write = -1;
enum JobState : sig_atomic_t { kRunning, kStopAsked, kContinued, kEnding };
volatile sig_atomic_t g_job_state = kRunning;

// The last word on stopping: a stop asked and not yet taken back by a SIGCONT. An ending
// signal is final.
void note_job_signal(int signo) {
  if (is_terminating_signal(signo)) {
    g_job_state = kEnding;
  } else if (g_job_state != kEnding && (signo == SIGTSTP || signo == SIGCONT)) {
    g_job_state = signo == SIGTSTP ? kStopAsked : kContinued;
  }
}

extern "C" void on_signal(int signo) {
  const int saved = errno;
  note_job_signal(signo);
  const auto byte = static_cast<unsigned char>(signo);
  const int fd = g_signal_write;
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // A full pipe already holds a wake-up; nothing more to do.
  }
  errno = saved;
}

// Reads errno, so call it before anything else can change it.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// ppoll rejects a negative time, so a passed deadline becomes 0. 1.5 s gives 1 s and 500000000 ns.
timespec to_timespec(std::chrono::nanoseconds d) {
  if (d.count() < 0) d = std::chrono::nanoseconds(0);
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  return {static_cast<time_t>(s.count()), static_cast<long>((d - s).count())};
}

}  // namespace

bool is_terminating_signal(int signo) {
  return signo == SIGTERM || signo == SIGHUP || signo == SIGINT || signo == SIGQUIT;
}

bool Tty::is_terminal(int in_fd, int out_fd) {
  return isatty(in_fd) && isatty(out_fd);
}

Tty::Tty(int in_fd, int out_fd, ExitStack& exits) : in_(in_fd), out_(out_fd) {
  catch_signals(exits);
  open_output(exits);
  enter_raw_mode(exits);
  if (!write_all(kEnterAltScreen, kScreenSwitchLimit)) fail("terminal output");
  exits.push([fd = out_nonblocking_] {
    terminal::write_all(fd, leave_screen_bytes(), kScreenSwitchLimit);
  });
}

bool owns_foreground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

void Tty::leave_screen() const {
  write_all(leave_screen_bytes(), kScreenSwitchLimit);
}

void Tty::restore_settings() const {
  tcsetattr(in_, TCSANOW, &saved_);
}

void Tty::ask_stop() {
  note_job_signal(SIGTSTP);
}

void Tty::stop_group() {
  if (g_job_state != kStopAsked) return;  // continued already: the parents keep running
  // SIGTSTP waits blocked while the last word is checked: a SIGCONT from then on discards
  // it, and one that came before has the pending stop dropped here.
  sigset_t stop_signal, previous;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop_signal, &previous);
  struct sigaction stop_default {};
  struct sigaction ours {};
  stop_default.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop_default, &ours);
  kill(0, SIGTSTP);
  if (g_job_state != kStopAsked) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTSTP, &ignore, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Nothing continued us, so nothing stopped us: the kernel drops SIGTSTP in a process
  // group no shell controls (orphaned). Only SIGSTOP stops it, the program alone.
  if (g_job_state == kStopAsked) kill(getpid(), SIGSTOP);
}

void Tty::take_back() const {
  tcsetattr(in_, TCSANOW, &raw_);
  write_all(kEnterAltScreen, kScreenSwitchLimit);
}

void Tty::catch_signals(ExitStack& exits) {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
  signal_read_ = fds[0];
  g_signal_write = fds[1];
  g_job_state = kRunning;
  exits.push_process([fds] {
    g_signal_write = -1;
    close(fds[0]);
    close(fds[1]);
  });
  for (int signo : kCaughtSignals) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = on_signal;
    // One handler at a time: signals pending together would otherwise nest, the later
    // handler writing its byte first, and the first signal would not be first in the pipe.
    sigemptyset(&action.sa_mask);
    for (int other : kCaughtSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signo, &action, &previous);
    exits.push_process([signo, previous] { sigaction(signo, &previous, nullptr); });
  }
}

void Tty::open_output(ExitStack& exits) {
  // A descriptor of our own, so non-blocking output leaves the shell's descriptor alone.
  const char* name = ttyname(out_);
  out_nonblocking_ = name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (out_nonblocking_ < 0) {
    out_nonblocking_ = fcntl(out_, F_DUPFD_CLOEXEC, 0);
    if (out_nonblocking_ < 0) fail("terminal output");
    const int flags = fcntl(out_nonblocking_, F_GETFL);
    fcntl(out_nonblocking_, F_SETFL, flags | O_NONBLOCK);
    exits.push_process([fd = out_nonblocking_, flags] { fcntl(fd, F_SETFL, flags); });
  }
  exits.push_process([fd = out_nonblocking_] { close(fd); });
}

void Tty::enter_raw_mode(ExitStack& exits) {
  if (tcgetattr(in_, &saved_) != 0) fail("tcgetattr");
  raw_ = saved_;
  raw_.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Ctrl-Z is read as a key too: the kernel's SIGTSTP would stop a parent that gives the
  // terminal to the shell before the terminal is restored.
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag = (raw_.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (tcsetattr(in_, TCSANOW, &raw_) != 0) fail("tcsetattr");
  // From the background, tcsetattr would stop the process (SIGTTOU); the shell that has
  // the terminal then sets its own settings.
  exits.push([fd = in_, saved = saved_] {
    if (terminal::owns_foreground(fd)) tcsetattr(fd, TCSANOW, &saved);
  });
}

WindowSize Tty::window() const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
}

// Unlike window(), treats a zero width or height as no answer and returns the default size.
TermSize Tty::size() const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
  return {ws.ws_col, ws.ws_row, std::nullopt};
}

bool Tty::write_all(std::string_view bytes, std::chrono::milliseconds limit) const {
  return terminal::write_all(out_nonblocking_, bytes, limit);
}

// The limit covers the whole string, but is checked only when a write makes no progress. On false,
// part of the bytes may already have gone out.
bool write_all(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return false;
    pollfd p{fd, POLLOUT, 0};
    const timespec t = to_timespec(left);
    // The result does not matter: the next write finds out whether there is room, and the deadline
    // ends the loop.
    ppoll(&p, 1, &t, nullptr);
  }
  return true;
}

void Tty::wait(std::chrono::nanoseconds timeout, bool input) const {
  std::array<pollfd, 2> p{{{signal_read_, POLLIN, 0}, {in_, POLLIN, 0}}};
  const timespec t = to_timespec(timeout);
  ppoll(p.data(), input ? 2 : 1, &t, nullptr);
}

// Takes at most 4096 bytes a call and appends them. True means the terminal is still there, even
// when nothing was read.
bool Tty::read(std::string& into) const {
  pollfd p{in_, POLLIN, 0};
  // Keeps the read from blocking when in_ is a blocking descriptor with nothing to give.
  if (poll(&p, 1, 0) <= 0) return true;
  std::array<char, 4096> buffer{};
  const ssize_t n = ::read(in_, buffer.data(), buffer.size());
  if (n > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }
  // End of file or EIO: the terminal has gone away.
  return n < 0 && (errno == EAGAIN || errno == EINTR);
}

// Gives the signals in the order their bytes were written, repeats included.
std::vector<int> Tty::take_signals() const {
  std::vector<int> signals;
  unsigned char byte = 0;
  while (::read(signal_read_, &byte, 1) == 1) signals.push_back(byte);
  return signals;
}

}  // namespace terminal

// Text files as DOS reads them: CR LF or CR alone ends a line, a lone LF is a character,
// Ctrl-Z ends the text, and a line longer than the text can hold is cut, its rest skipped.
// A file may be read only up to a cap, where its text then ends, so its size costs nothing.

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos.h"

namespace {

constexpr int kTextEnd = -1;
constexpr int kTextFailed = -2;
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kCtrlZ = 0x1A;

}  // namespace

void Dos::assign(DosTextFile& f, std::string_view name) {
  f.name = std::string(name);
}

void Dos::reset(DosTextFile& f, std::uint64_t limit) {
  if (f.is_open()) close_fd(f.fd);
  f.pos = 0;
  f.end = 0;
  f.at_eof = false;
  f.left = limit;
  f.fd = open_host(f.name, O_RDONLY, false);
}

int Dos::peek_text(DosTextFile& f) {
  if (f.pos < f.end) return f.buf[f.pos];
  if (f.left == 0) return kTextEnd;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(f.buf.size(), f.left));
  HostResult r = fs_->read(f.fd, f.buf.data(), want);
  if (!r.ok()) {
    fail(HostOp::Read, r.error);
    return kTextFailed;
  }
  f.pos = 0;
  f.end = static_cast<std::size_t>(r.value);
  f.left -= f.end;
  return f.end == 0 ? kTextEnd : f.buf[0];
}

void Dos::readln(DosTextFile& f, STRING255& line) {
  line.set_length(0);
  if (result_ != kDosOk) return;
  if (!require_open(f.fd)) return;
  std::size_t n = 0;
  while (!f.at_eof) {
    int c = peek_text(f);
    if (c == kTextFailed) break;
    if (c == kTextEnd || c == kCtrlZ) {
      f.at_eof = true;
      break;
    }
    ++f.pos;
    if (c == kCr) {
      if (peek_text(f) == kLf) ++f.pos;
      break;
    }
    if (n < STRING255::kCapacity) line.chars[n++] = static_cast<std::uint8_t>(c);
  }
  line.set_length(n);
}

void Dos::close(DosTextFile& f) {
  if (!require_open(f.fd)) return;
  close_fd(f.fd);
}

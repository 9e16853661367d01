// Typed files of fixed-size records on the host, the pending result code, and the one
// table from host errors to DOS codes.

#include "platform/dos.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace {

int open_flags(FileMode mode) {
  switch (mode) {
    case FileMode::ReadOnly:
      return O_RDONLY;
    case FileMode::WriteOnly:
      return O_WRONLY;
    case FileMode::ReadWrite:
      break;
  }
  return O_RDWR;
}

std::string parent_of(const std::string& host_path) {
  std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

}  // namespace

std::uint16_t dos_code_of_error(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kDosAccessDenied;
    default:
      return kDosOk;
  }
}

std::uint16_t dos_code_for(HostOp op, int host_errno) {
  // A transfer that fails is a read or write fault whatever the host calls it.
  switch (op) {
    case HostOp::Read:
      return kDosReadError;
    case HostOp::Write:
    case HostOp::Fsync:
    case HostOp::Close:
      return kDosWriteError;
    default:
      break;
  }
  if (std::uint16_t code = dos_code_of_error(host_errno); code != kDosOk) return code;
  // What is left: a full disk or a fault while changing the disk is a write error, any
  // other refusal to open or look up a name (or to lock a folder) is access denied.
  switch (op) {
    case HostOp::Rename:
    case HostOp::Unlink:
    case HostOp::Chmod:
    case HostOp::Chown:
    case HostOp::SyncDir:
    case HostOp::Truncate:
      return kDosWriteError;
    default:
      return host_errno == ENOSPC || host_errno == EDQUOT ? kDosWriteError : kDosAccessDenied;
  }
}

Dos::Dos() : fs_(&posix_host_fs()) {}

Dos::~Dos() {
  for (int fd : open_fds_) fs_->close(fd);
}

void Dos::fail(HostOp op, int err) {
  result_ = dos_code_for(op, err);
  last_errno_ = err;
  refusal_ = WalkRefusal::None;
}

void Dos::refuse(WalkRefusal why) {
  fail(HostOp::Open, EACCES);
  refusal_ = why;
}

void Dos::walk_failed(const WalkEnd& end, const std::string& host_path) {
  if (end.refusal != WalkRefusal::None) {
    refuse(end.refusal);
  } else {
    fail_at(end.op, end.error, host_path);
  }
}

void Dos::fail_at(HostOp op, int err, const std::string& host_path) {
  fail(op, err);
  if (err != ENOENT) return;
  HostStat st;
  std::string parent = parent_of(host_path);
  if (parent.empty() || !fs_->stat(parent, st, true).ok() || !st.is_dir) {
    result_ = kDosPathNotFound;
  }
}

int Dos::open_host(std::string_view dos_name, int flags, bool for_writing, std::string* resolved) {
  std::string path;
  if (int err = resolve(dos_name, path); err != 0) {
    fail(HostOp::ListDir, err);
    return -1;
  }
  if (resolved != nullptr) *resolved = path;
  // A pipe or device would block or never end; DOS could not open one as a file either.
  RegularOpen opened = open_regular(*fs_, path, flags, kNewFileMode, for_writing);
  if (!opened.ok()) {
    fail_at(opened.op, opened.error, path);
    return -1;
  }
  open_fds_.push_back(opened.fd);
  return opened.fd;
}

bool Dos::require_open(int fd) {
  if (fd >= 0) return true;
  result_ = kDosFileNotOpen;
  last_errno_ = EBADF;
  return false;
}

// Releases the descriptor whatever the host says; the result is the caller's to judge.
void Dos::close_fd(int& fd) {
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  HostResult r = fs_->close(fd);
  fd = -1;
  if (!r.ok()) fail(HostOp::Close, r.error);
}

void Dos::assign(DosFile& f, std::string_view name) {
  f.name = std::string(name);
}

void Dos::reset(DosFile& f, std::uint16_t rec_size, FileMode mode) {
  if (f.is_open()) close_fd(f.fd);
  f.rec_size = rec_size;
  f.fd = open_host(f.name, open_flags(mode), mode != FileMode::ReadOnly, &f.host_path);
}

void Dos::reset_bare(DosFile& f, std::string_view prefix, std::string_view bare_name,
                     std::uint16_t rec_size, FileMode mode) {
  assign(f, std::string(prefix) + std::string(bare_name));
  if (is_bare_name(bare_name)) {
    reset(f, rec_size, mode);
    return;
  }
  if (f.is_open()) close_fd(f.fd);
  f.rec_size = rec_size;
  result_ = kDosFileNotFound;
  last_errno_ = ENOENT;
}

void Dos::reset_held(DosFile& f, HeldName& held, std::uint16_t rec_size) {
  if (f.is_open()) close_fd(f.fd);
  f.rec_size = rec_size;
  const WalkEnd end = walk(f.name, O_RDONLY, held, f.host_path);
  if (!end.ok()) {
    walk_failed(end, f.host_path);
  } else if (end.file_fd < 0) {
    fail_at(HostOp::Open, ENOENT, f.host_path);  // nothing there: the name is held absent
  } else {
    open_fds_.push_back(end.file_fd);
    f.fd = end.file_fd;
  }
}

void Dos::read_record(DosFile& f, void* dst) {
  if (!require_open(f.fd)) return;
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t got = 0;
  while (got < f.rec_size) {
    HostResult r = fs_->read(f.fd, out + got, f.rec_size - got);
    if (!r.ok()) {
      fail(HostOp::Read, r.error);
      return;
    }
    if (r.value == 0) break;
    got += static_cast<std::size_t>(r.value);
  }
  if (got < f.rec_size) {
    result_ = kDosReadError;
    last_errno_ = 0;
  }
}

void Dos::close(DosFile& f) {
  if (!require_open(f.fd)) return;
  close_fd(f.fd);
}

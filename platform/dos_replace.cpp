// Replacing a file's whole content so that it is at every moment the old content or the
// new: a temporary file in the same directory, synced, renamed over it, directory synced.

#include <fcntl.h>

#include <cerrno>

#include "platform/dos.h"

namespace {

constexpr unsigned kNewFileMode = 0666;
constexpr unsigned kAnyWriteBit = 0222;
constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP

std::string dir_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

ReplaceFailure failure_for(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return ReplaceFailure::DiskFull;
    case EMFILE:
    case ENFILE:
      return ReplaceFailure::TooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return ReplaceFailure::AccessDenied;
    default:
      return ReplaceFailure::DiskError;
  }
}

}  // namespace

ReplaceOutcome Dos::replace_failed(HostOp op, int err, const std::string& host_path) {
  fail_at(op, err, host_path);
  return {result_, failure_for(err)};
}

ReplaceOutcome Dos::replace_file(std::string_view dos_name, std::string_view temp_bare_name,
                                 const void* data, std::size_t size) {
  std::string target;
  if (int err = resolve(dos_name, target); err != 0) {
    return replace_failed(HostOp::ListDir, err, target);
  }
  if (target.empty()) return replace_failed(HostOp::Open, ENOENT, target);  // no such drive
  HostStat st;
  HostResult found = follow_links(target, st);
  bool exists = found.ok();
  if (!exists && found.error != ENOENT) return replace_failed(HostOp::Stat, found.error, target);
  if (exists && !st.is_regular) return replace_failed(HostOp::Open, EISDIR, target);
  if (exists && (st.mode & kAnyWriteBit) == 0) {
    fail(HostOp::Open, EACCES);
    return {result_, ReplaceFailure::ReadOnly};
  }
  return replace_beside(target, exists ? &st : nullptr, temp_bare_name, data, size);
}

// The file a symbolic link names is the one replaced, in its own directory.
HostResult Dos::follow_links(std::string& path, HostStat& st) {
  HostResult found = fs_->stat(path, st, false);
  for (int hops = 0; found.ok() && st.is_symlink; ++hops) {
    if (hops == kMaxLinkHops) return {-1, ELOOP};
    std::string link;
    if (HostResult r = fs_->read_link(path, link); !r.ok()) return r;
    path = !link.empty() && link.front() == '/' ? link : dir_of(path).append("/").append(link);
    found = fs_->stat(path, st, false);
  }
  return found;
}

ReplaceOutcome Dos::replace_beside(const std::string& target, const HostStat* old,
                                   std::string_view temp_bare_name, const void* data,
                                   std::size_t size) {
  std::string dir = dir_of(target);
  std::string temp = dir + "/" + std::string(temp_bare_name);
  fs_->unlink(temp);  // a stale one from an earlier crash; the exclusive create judges
  HostResult opened = fs_->open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (!opened.ok()) {
    bool no_temp_here = opened.error == EACCES || opened.error == EROFS;
    if (old != nullptr && no_temp_here) return write_in_place(target, data, size);
    return replace_failed(HostOp::Open, opened.error, temp);
  }
  int fd = static_cast<int>(opened.value);
  HostFailure failed = old != nullptr ? copy_owner_and_mode(fd, *old) : HostFailure{};
  if (failed.err != 0) {
    fs_->close(fd);
  } else {
    failed = write_sync_close(fd, data, size);
  }
  if (failed.err == 0) {
    HostResult renamed = fs_->rename(temp, target);
    if (!renamed.ok()) failed = {HostOp::Rename, renamed.error};
  }
  if (failed.err != 0) {
    fs_->unlink(temp);
    return replace_failed(failed.op, failed.err, temp);
  }
  HostResult dir_synced = fs_->sync_dir(dir);
  if (!dir_synced.ok()) return replace_failed(HostOp::SyncDir, dir_synced.error, dir);
  return {};
}

// Owner and group only where we may; the mode after them, as a chown clears set-id bits.
Dos::HostFailure Dos::copy_owner_and_mode(int fd, const HostStat& old) {
  HostResult owned = fs_->fchown(fd, old.uid, old.gid);
  if (!owned.ok() && owned.error != EPERM) return {HostOp::Chown, owned.error};
  HostResult moded = fs_->fchmod(fd, old.mode);
  if (!moded.ok()) return {HostOp::Chmod, moded.error};
  return {};
}

Dos::HostFailure Dos::write_sync_close(int fd, const void* data, std::size_t size) {
  HostFailure failed;
  HostResult wrote = fs_->write(fd, data, size);
  if (!wrote.ok()) {
    failed = {HostOp::Write, wrote.error};
  } else if (static_cast<std::size_t>(wrote.value) < size) {
    failed = {HostOp::Write, ENOSPC};
  } else if (HostResult synced = fs_->fsync(fd); !synced.ok()) {
    failed = {HostOp::Fsync, synced.error};
  }
  HostResult closed = fs_->close(fd);
  if (failed.err == 0 && !closed.ok()) failed = {HostOp::Close, closed.error};
  return failed;
}

ReplaceOutcome Dos::write_in_place(const std::string& target, const void* data, std::size_t size) {
  HostResult opened = fs_->open(target, O_WRONLY | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (!opened.ok()) return replace_failed(HostOp::Open, opened.error, target);
  HostFailure failed = write_sync_close(static_cast<int>(opened.value), data, size);
  if (failed.err != 0) return replace_failed(failed.op, failed.err, target);
  return {};
}

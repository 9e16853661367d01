/*
 * Hands file operations to inner_, wrapped so that a derived class can step in. Each method names
 * the operation, says what it acts on (a path, a descriptor, or a name in an open folder) and
 * passes a lambda that makes the real call. The lambda may be run with fewer bytes or not at all,
 * as FaultHostFs does. It captures its arguments by reference and so must be run before the method
 * returns.
 */
#include "platform/testing/forwarding_host_fs.h"

HostResult ForwardingHostFs::open(const std::string& path, int flags, unsigned mode) {
  return on_path(HostOp::Open, path, [&](std::size_t) { return inner_.open(path, flags, mode); });
}

// The lambda reads k bytes, not n, so a read can be cut short: n = 512 with 12 held back asks the
// inner one for 500.
HostResult ForwardingHostFs::read(int fd, void* buf, std::size_t n) {
  return on_fd(HostOp::Read, fd, n, [&](std::size_t k) { return inner_.read(fd, buf, k); });
}

HostResult ForwardingHostFs::write(int fd, const void* buf, std::size_t n) {
  return on_fd(HostOp::Write, fd, n, [&](std::size_t k) { return inner_.write(fd, buf, k); });
}

// Size 0, since no bytes are transferred that could be held back.
HostResult ForwardingHostFs::fsync(int fd) {
  return on_fd(HostOp::Fsync, fd, 0, [&](std::size_t) { return inner_.fsync(fd); });
}

// FaultHostFs runs this lambda even when it reports a failed close, so the real descriptor does
// not leak.
HostResult ForwardingHostFs::close(int fd) {
  return on_fd(HostOp::Close, fd, 0, [&](std::size_t) { return inner_.close(fd); });
}

// Reported under the old name alone; a rule or log entry does not see `to`.
HostResult ForwardingHostFs::rename(const std::string& from, const std::string& to) {
  return on_path(HostOp::Rename, from, [&](std::size_t) { return inner_.rename(from, to); });
}

HostResult ForwardingHostFs::unlink(const std::string& path) {
  return on_path(HostOp::Unlink, path, [&](std::size_t) { return inner_.unlink(path); });
}

HostResult ForwardingHostFs::stat(const std::string& path, HostStat& st, bool follow) {
  return on_path(HostOp::Stat, path, [&](std::size_t) { return inner_.stat(path, st, follow); });
}

HostResult ForwardingHostFs::fchmod(int fd, unsigned mode) {
  return on_fd(HostOp::Chmod, fd, 0, [&](std::size_t) { return inner_.fchmod(fd, mode); });
}

HostResult ForwardingHostFs::fchown(int fd, unsigned uid, unsigned gid) {
  return on_fd(HostOp::Chown, fd, 0, [&](std::size_t) { return inner_.fchown(fd, uid, gid); });
}

HostResult ForwardingHostFs::list_dir(const std::string& path, std::vector<std::string>& names) {
  return on_path(HostOp::ListDir, path, [&](std::size_t) { return inner_.list_dir(path, names); });
}

HostResult ForwardingHostFs::sync_dir(const std::string& path) {
  return on_path(HostOp::SyncDir, path, [&](std::size_t) { return inner_.sync_dir(path); });
}

HostResult ForwardingHostFs::read_link(const std::string& path, std::string& target) {
  return on_path(HostOp::ReadLink, path,
                 [&](std::size_t) { return inner_.read_link(path, target); });
}

// Counts as the same operation as stat(), so a rule on Stat meets both.
HostResult ForwardingHostFs::fstat(int fd, HostStat& st) {
  return on_fd(HostOp::Stat, fd, 0, [&](std::size_t) { return inner_.fstat(fd, st); });
}

HostResult ForwardingHostFs::flock(int fd, int operation) {
  return on_fd(HostOp::Lock, fd, 0, [&](std::size_t) { return inner_.flock(fd, operation); });
}

// Shares HostOp::Write with write(), so both advance one count. A short transfer drops bytes from
// the end and keeps the offset: 512 bytes at 1024 less 12 cover 1024 to 1523.
HostResult ForwardingHostFs::pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) {
  return on_fd(HostOp::Write, fd, n,
               [&](std::size_t k) { return inner_.pwrite(fd, buf, k, offset); });
}

HostResult ForwardingHostFs::ftruncate(int fd, std::int64_t length) {
  return on_fd(HostOp::Truncate, fd, 0, [&](std::size_t) { return inner_.ftruncate(fd, length); });
}

// Goes by folder and name, which FaultHostFs joins: a folder opened as `d` and the name `a` give
// `d/a`.
HostResult ForwardingHostFs::open_at(int dir_fd, const std::string& name, int flags,
                                     unsigned mode) {
  return on_name(HostOp::Open, dir_fd, name,
                 [&](std::size_t) { return inner_.open_at(dir_fd, name, flags, mode); });
}

HostResult ForwardingHostFs::stat_at(int dir_fd, const std::string& name, HostStat& st) {
  return on_name(HostOp::Stat, dir_fd, name,
                 [&](std::size_t) { return inner_.stat_at(dir_fd, name, st); });
}

HostResult ForwardingHostFs::read_link_at(int dir_fd, const std::string& name,
                                          std::string& target) {
  return on_name(HostOp::ReadLink, dir_fd, name,
                 [&](std::size_t) { return inner_.read_link_at(dir_fd, name, target); });
}

HostResult ForwardingHostFs::rename_at(int dir_fd, const std::string& from, const std::string& to) {
  return on_name(HostOp::Rename, dir_fd, from,
                 [&](std::size_t) { return inner_.rename_at(dir_fd, from, to); });
}

HostResult ForwardingHostFs::unlink_at(int dir_fd, const std::string& name) {
  return on_name(HostOp::Unlink, dir_fd, name,
                 [&](std::size_t) { return inner_.unlink_at(dir_fd, name); });
}

// Has no name to report, so it goes by the folder's own descriptor.
HostResult ForwardingHostFs::list_dir_at(int dir_fd, std::vector<std::string>& names) {
  return on_fd(HostOp::ListDir, dir_fd, 0,
               [&](std::size_t) { return inner_.list_dir_at(dir_fd, names); });
}

HostResult ForwardingHostFs::sync_dir_at(int dir_fd) {
  return on_fd(HostOp::SyncDir, dir_fd, 0, [&](std::size_t) { return inner_.sync_dir_at(dir_fd); });
}

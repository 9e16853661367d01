#pragma once
// Passes every host call on and notes the DOS result code pending when it was made: a
// code still pending when the next file operation resolves its name has carried over.

#include <vector>

#include "platform/dos.h"
#include "platform/host_fs.h"

class PendingCodeSpy final : public HostFs {
 public:
  PendingCodeSpy(HostFs& inner, const Dos& dos) : inner_(inner), dos_(dos) {}

  struct Seen {
    HostOp op;
    std::uint16_t pending;
  };
  const std::vector<Seen>& seen() const { return seen_; }

  HostResult open(const std::string& path, int flags, unsigned mode) override {
    note(HostOp::Open);
    return inner_.open(path, flags, mode);
  }
  HostResult read(int fd, void* buf, std::size_t n) override {
    note(HostOp::Read);
    return inner_.read(fd, buf, n);
  }
  HostResult write(int fd, const void* buf, std::size_t n) override {
    note(HostOp::Write);
    return inner_.write(fd, buf, n);
  }
  HostResult fsync(int fd) override {
    note(HostOp::Fsync);
    return inner_.fsync(fd);
  }
  HostResult close(int fd) override {
    note(HostOp::Close);
    return inner_.close(fd);
  }
  HostResult rename(const std::string& from, const std::string& to) override {
    note(HostOp::Rename);
    return inner_.rename(from, to);
  }
  HostResult unlink(const std::string& path) override {
    note(HostOp::Unlink);
    return inner_.unlink(path);
  }
  HostResult stat(const std::string& path, HostStat& st, bool follow) override {
    note(HostOp::Stat);
    return inner_.stat(path, st, follow);
  }
  HostResult fchmod(int fd, unsigned mode) override {
    note(HostOp::Chmod);
    return inner_.fchmod(fd, mode);
  }
  HostResult fchown(int fd, unsigned uid, unsigned gid) override {
    note(HostOp::Chown);
    return inner_.fchown(fd, uid, gid);
  }
  HostResult list_dir(const std::string& path, std::vector<std::string>& names) override {
    note(HostOp::ListDir);
    return inner_.list_dir(path, names);
  }
  HostResult sync_dir(const std::string& path) override {
    note(HostOp::SyncDir);
    return inner_.sync_dir(path);
  }
  HostResult read_link(const std::string& path, std::string& target) override {
    note(HostOp::ReadLink);
    return inner_.read_link(path, target);
  }
  HostResult fstat(int fd, HostStat& st) override {
    note(HostOp::Stat);
    return inner_.fstat(fd, st);
  }
  HostResult flock(int fd, int operation) override {
    note(HostOp::Lock);
    return inner_.flock(fd, operation);
  }
  HostResult pwrite(int fd, const void* buf, std::size_t n, std::int64_t offset) override {
    note(HostOp::Write);
    return inner_.pwrite(fd, buf, n, offset);
  }
  HostResult ftruncate(int fd, std::int64_t length) override {
    note(HostOp::Truncate);
    return inner_.ftruncate(fd, length);
  }

 private:
  void note(HostOp op) { seen_.push_back({op, dos_.pending()}); }

  HostFs& inner_;
  const Dos& dos_;
  std::vector<Seen> seen_;
};
